// hartprobe's command-line options: parsing, the port list from a fake /dev and /sys, and the
// binding written by --bind-port.
#include "PortCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Missing parent directories are created first. The function returns void because the ASSERT
// macros need it, and a failed one leaves only this helper, not the test that called it.
void Make(const QString& path, const QByteArray& content = QByteArray()) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Wrong options leave the port at 0 and the device empty, even when part of them could be read: a
// valid port 1 without a device is not handed on.
TEST(PortOptions, Parsing) {
    struct TCase {
        QStringList args;
        TCommandLine::TAction action;
        int port;
        QString device;
        // A fragment the message must contain, so the wording around it may change.
        const char* inError;
    };
    const TCase cases[] = {
        {{}, TCommandLine::Console, 0, "", ""},
        {{"--list-ports"}, TCommandLine::ListPorts, 0, "", ""},
        {{"--bind-port", "2", "/dev/ttyUSB0"}, TCommandLine::BindPort, 2, "/dev/ttyUSB0", ""},
        {{"--help"}, TCommandLine::Help, 0, "", ""},
        {{"-h"}, TCommandLine::Help, 0, "", ""},
        {{"--bind-port", "0", "/dev/ttyUSB0"}, TCommandLine::Wrong, 0, "", "номер порта: 0"},
        {{"--bind-port", "x", "/dev/ttyUSB0"}, TCommandLine::Wrong, 0, "", "номер порта: x"},
        {{"--bind-port", "1"}, TCommandLine::Wrong, 0, "", "--bind-port"},
        {{"--bind-port", "1", "a", "b"}, TCommandLine::Wrong, 0, "", "--bind-port"},
        {{"--list-ports", "x"}, TCommandLine::Wrong, 0, "", "Лишние"},
        {{"s", "3"}, TCommandLine::Wrong, 0, "", "Неизвестный параметр: s"},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = ParseCommandLine(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(line.Action, c.action) << name;
        EXPECT_EQ(line.Port, c.port) << name;
        EXPECT_EQ(line.Device, c.device) << name;
        EXPECT_TRUE(line.Error.contains(QString::fromUtf8(c.inError))) << name;
    }
}

// The exit codes tell failures apart: 2 for options that cannot be understood, 1 for a binding
// that fails, 0 for success. The error comes first and the usage after it, both in Err, leaving
// Out empty.
TEST(PortOptions, WrongOptionsEndWithUsageAndCode2) {
    const TCommandResult r = RunCommandLine(ParseCommandLine({"--port"}), "/nowhere");
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.startsWith("Ошибка: Неизвестный параметр: --port\n")) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("--bind-port N"));
}

// The tree copies the layout of sysfs: the descriptive files belong to the USB device directory,
// while the tty hangs below its interface 1-2:1.0. The names are therefore found by following the
// device link and climbing to a parent directory.
TEST(PortOptions, ListShowsDevicesThenTheBoundPorts) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString usb = root.filePath("sys/devices/usb1/1-2");
    // Like real sysfs attributes these end with a newline, which must be gone from the printed
    // line.
    Make(usb + "/idVendor", "0403\n");
    Make(usb + "/idProduct", "6001\n");
    Make(usb + "/manufacturer", "FTDI\n");
    Make(usb + "/product", "FT232R USB UART\n");
    Make(usb + "/serial", "A6008isP\n");
    ASSERT_TRUE(QDir().mkpath(usb + "/1-2:1.0/ttyUSB0"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("sys/class/tty/ttyUSB0")));
    // The class directory has to exist before the link can be made inside it.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(usb + "/1-2:1.0/ttyUSB0").constData(),
                  QFile::encodeName(root.filePath("sys/class/tty/ttyUSB0/device")).constData()),
        0);
    // An ordinary empty file stands for the device node; the list prints it as /dev/ttyUSB0,
    // without the temporary root.
    Make(root.filePath("dev/ttyUSB0"));
    const QString links = root.filePath("links");
    ASSERT_TRUE(QDir().mkpath(links));
    ASSERT_EQ(::symlink("/dev/ttyUSB0", QFile::encodeName(links + "/COM2").constData()), 0);
    // Port 10 must come after port 2, though a plain sort by name would put COM10 first. The
    // target is printed as the link holds it.
    ASSERT_EQ(::symlink("/dev/pts/9", QFile::encodeName(links + "/COM10").constData()), 0);
    // Shares the directory with the links and must not be listed as a port.
    Make(links + "/Options.ini");

    const TCommandResult r = RunCommandLine(ParseCommandLine({"--list-ports"}), links, root.path());
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Err.isEmpty());
    EXPECT_EQ(r.Out,
              QString("Последовательные устройства:\n"
                      "  /dev/ttyUSB0  FTDI FT232R USB UART (0403:6001), серийный номер A6008isP\n"
                      "Порты (%1):\n"
                      "  COM2 → /dev/ttyUSB0\n"
                      "  COM10 → /dev/pts/9\n")
                  .arg(links));

    // Directories that do not exist are no error: both headings appear, each with a line saying
    // that there is nothing.
    const TCommandResult empty = RunCommandLine(ParseCommandLine({"--list-ports"}),
                                                root.filePath("none"), root.filePath("none"));
    EXPECT_EQ(empty.Out, QString("Последовательные устройства:\n  не найдены\nПорты (%1):\n"
                                 "  не связаны\n")
                             .arg(root.filePath("none")));
}

// The links directory is not created beforehand, so binding has to make it. The device /dev/null
// is present on every Linux system and needs no hardware.
TEST(PortOptions, BindWritesTheLinkOrSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString links = dir.filePath("lm3-hart");
    TCommandResult r = RunCommandLine(ParseCommandLine({"--bind-port", "3", "/dev/null"}), links);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, "COM3 → /dev/null\n");
    EXPECT_EQ(QFileInfo(links + "/COM3").symLinkTarget(), "/dev/null");

    r = RunCommandLine(ParseCommandLine({"--bind-port", "3", "/dev/no_such_tty"}), links);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.startsWith("Ошибка: Устройство /dev/no_such_tty недоступно"))
        << r.Err.toStdString();
    // The failed attempt must leave the earlier binding of the same port in place, so the device
    // is checked before the link is replaced.
    EXPECT_EQ(QFileInfo(links + "/COM3").symLinkTarget(), "/dev/null");
}
