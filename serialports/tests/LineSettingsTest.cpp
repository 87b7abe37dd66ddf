// The modem line of each port in Ports.ini beside the port links: defaults without the file,
// each port's own section, values that cannot be used, and a write that keeps the other ports.
#include "LineSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using comm32::TLineControl;
using comm32::TRtsMode;

namespace {

// A failed ASSERT leaves only this helper, not the calling test. The file is opened without
// QIODevice::Text, so CR LF in the text is written byte for byte, and it is closed on return,
// before the code under test reads it.
void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Dtr keeps its default, which is why the files written from these values contain
// DtrControl=Driver.
TLineControl Keyed(int before, int after) {
    TLineControl c;
    c.Rts = TRtsMode::Keyed;
    c.DelayBeforeMs = before;
    c.DelayAfterMs = after;
    return c;
}

TEST(LineSettings, ReadFromTheFileOfEachPort) {
    TLineControl rs485;
    rs485.Rts = TRtsMode::Rs485;
    rs485.Dtr = comm32::TDtrMode::Raised;
    const struct {
        const char* what;
        const char* file; // nullptr: no file
        int port;
        bool ok;
        TLineControl expected;
        // Only the start of the message: ReadLineSettings appends the path and the port number,
        // and the path differs with each temporary folder.
        const char* error;
    } cases[] = {
        {"no file: the defaults", nullptr, 1, true, {}, ""},
        {"the port's own section",
         "[COM1]\nRtsControl=Keyed\nRtsDelayBefore=5\nRtsDelayAfter=2\n"
         "[COM2]\nRtsControl=RS485\nDtrControl=High\n",
         2, true, rs485, ""},
        {"another port's section only", "[COM1]\nRtsControl=Keyed\n", 2, true, {}, ""},
        {"a value that cannot be used",
         "[COM1]\nRtsControl=Keyed\nRtsDelayAfter=soon\n",
         1,
         false,
         {},
         "Неверное значение RtsDelayAfter в файле настроек: \"soon\" (мс, от 0 до 1000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the "no file" case cannot find a file left by another.
        QTemporaryDir dir;
        if (c.file)
            WriteText(serialports::LineSettingsPath(dir.path()), c.file);
        // Starts from values no case expects, so a result equal to the defaults proves that they
        // were set. In the failing case RtsControl=Keyed is valid, yet the whole result must still
        // be the defaults.
        TLineControl control = Keyed(9, 9);
        QString error;
        EXPECT_EQ(serialports::ReadLineSettings(dir.path(), c.port, control, &error), c.ok);
        EXPECT_EQ(control, c.expected);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("COM%1").arg(c.port)));
        }
    }
}

// COM1 has no section beforehand, so the write has to add one without disturbing COM2.
TEST(LineSettings, WrittenPortReadsBackAndTheOtherPortStays) {
    QTemporaryDir dir;
    WriteText(serialports::LineSettingsPath(dir.path()), "[COM2]\nRtsControl=Keyed\n"
                                                         "RtsDelayBefore=3\n");
    QString error;
    ASSERT_TRUE(serialports::WriteLineSettings(dir.path(), 1, Keyed(5, 2), &error))
        << error.toStdString();
    TLineControl control;
    EXPECT_TRUE(serialports::ReadLineSettings(dir.path(), 1, control, &error));
    EXPECT_EQ(control, Keyed(5, 2));
    EXPECT_TRUE(serialports::ReadLineSettings(dir.path(), 2, control, &error));
    // The COM2 section has no RtsDelayAfter, so that delay reads as the default 0.
    EXPECT_EQ(control, Keyed(3, 0));
}

// The port's keys change in their lines; every other byte (comments, the other ports, the
// CR LF line ends of a file edited elsewhere) stays, and a new port's section goes at the end.
TEST(LineSettings, WriteChangesOnlyThePortsLines) {
    QTemporaryDir dir;
    const QString path = serialports::LineSettingsPath(dir.path());
    WriteText(path, "; lab ports\r\n[COM2]\r\nRtsControl=None\r\nRtsDelayBefore=3\r\n\r\n"
                    "[COM3]\r\nDtrControl=High\r\n");
    QString error;
    // COM2 has lines for RtsControl and RtsDelayBefore, which are replaced where they stand.
    // RtsDelayAfter and DtrControl are missing and go in after the section's last non-empty line,
    // so the blank line before [COM3] stays a separator.
    ASSERT_TRUE(serialports::WriteLineSettings(dir.path(), 2, Keyed(5, 2), &error))
        << error.toStdString();
    // COM1 is new: the file's last line is not blank, so an empty line is added first, then the
    // header and its four keys.
    ASSERT_TRUE(serialports::WriteLineSettings(dir.path(), 1, Keyed(0, 1), &error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes, since reading back through QSettings would hide changed comments,
    // blank lines or line ends.
    EXPECT_EQ(file.readAll().toStdString(),
              "; lab ports\r\n[COM2]\r\nRtsControl=Keyed\r\nRtsDelayBefore=5\r\n"
              "RtsDelayAfter=2\r\nDtrControl=Driver\r\n\r\n"
              "[COM3]\r\nDtrControl=High\r\n\r\n"
              "[COM1]\r\nRtsControl=Keyed\r\nRtsDelayBefore=0\r\nRtsDelayAfter=1\r\n"
              "DtrControl=Driver\r\n");
}

TEST(LineSettings, MissingFolderIsAnErrorNamingThePortAndIsNotCreated) {
    QTemporaryDir dir;
    // Only the parent exists; the write must fail at its folder check, before any file is read or
    // saved.
    const QString missing = dir.filePath(QStringLiteral("links"));
    QString error;
    EXPECT_FALSE(serialports::WriteLineSettings(missing, 2, Keyed(5, 2), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("COM2"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
