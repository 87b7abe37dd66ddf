// Listing the serial devices from a fake /dev and /sys, and binding a port number to a device
// by its COMn link, as the serial component then opens it.
#include "SerialPorts.h"

#include "Comm32.h"
#include "FakeSystem.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

using namespace serialports;
using serialtest::TFakeSystem;

namespace {

// A pseudo-terminal that stands in for a plugged-in modem until it is closed.
struct TPty {
    // A value of -1 marks an end that is not open. Both stay -1 and path stays empty when openpty
    // fails, so an empty path tells a test that it has no terminal.
    int master = -1;
    int slave = -1;
    QString path;
    TPty() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    // Resets each descriptor after closing it, so the destructor's call after an explicit one
    // closes nothing twice. With both ends closed the terminal's node under /dev/pts is gone, and
    // a link to it dangles.
    void Unplug() {
        for (int* fd : {&master, &slave})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
    ~TPty() { Unplug(); }
};

} // namespace

// Checks the order as well as the content: by-id links first, then ttyUSB, ttyACM and ttyS. Within
// a family the number counts, not the text, so ttyUSB2 comes before ttyUSB10.
TEST(SerialPorts, ListsStableNamesFirstThenEachFamilyInNumberOrder) {
    TFakeSystem sys;
    sys.Typical();
    const std::vector<TSerialDevice> devices = ListSerialDevices(sys.Root());

    struct TExpected {
        QString path;
        QString device;
        QString description;
    };
    // One device may be listed twice: ttyUSB0 appears under its by-id link and under its plain
    // name. Device is the same in both rows and so is the description; Path alone differs. No path
    // carries the fake root the scan ran under.
    const TExpected expected[] = {
        {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75834353-if00", "/dev/ttyACM0",
         "Arduino (www.arduino.cc) Arduino Uno (2341:0043), серийный номер 75834353"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "/dev/ttyUSB0",
         "FTDI FT232R USB UART (0403:6001), серийный номер A6008isP"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0",
         "FTDI FT232R USB UART (0403:6001), серийный номер A6008isP"},
        {"/dev/ttyUSB2", "/dev/ttyUSB2", "USB Serial (1a86:7523)"},
        {"/dev/ttyUSB10", "/dev/ttyUSB10", "Prolific USB-Serial Controller (067b:2303)"},
        {"/dev/ttyACM0", "/dev/ttyACM0",
         "Arduino (www.arduino.cc) Arduino Uno (2341:0043), серийный номер 75834353"},
        {"/dev/ttyS0", "/dev/ttyS0", "последовательный порт"},
        {"/dev/ttyS2", "/dev/ttyS2", "последовательный порт"},
        {"/dev/ttyS10", "/dev/ttyS10", "последовательный порт"},
    };
    // An assertion rather than an expectation: the loop indexes expected by the size of devices,
    // and a longer list would read past the array.
    ASSERT_EQ(devices.size(), std::size(expected));
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].Path, expected[i].path) << i;
        EXPECT_EQ(devices[i].Device, expected[i].device) << i;
        EXPECT_EQ(devices[i].Description(), expected[i].description) << i;
    }
    // Row 3 is ttyUSB2 and row 6 is ttyS0, so the flag is checked once for each kind of port.
    EXPECT_TRUE(devices[3].Usb);
    EXPECT_FALSE(devices[6].Usb);
}

TEST(SerialPorts, MachineWithoutSerialDevicesListsNothing) {
    TFakeSystem sys;
    // Both nodes exist, yet neither is to be listed: tty0 is a virtual console, and a sysfs type
    // of 0 is how the Linux serial driver marks a ttyS port without a detected UART.
    sys.File("dev/tty0");
    sys.File("dev/ttyS1");
    sys.File("sys/class/tty/ttyS1/type", "0\n");
    EXPECT_TRUE(ListSerialDevices(sys.Root()).empty());
    // A root folder that does not exist gives an empty list, just like a machine without ports.
    EXPECT_TRUE(ListSerialDevices(sys.Path("nowhere")).empty());
}

// Walks through the fallbacks of Description(): the device name decides while Usb is false, a
// general USB wording follows when Usb is true without any details, and then whatever details are
// filled in.
TEST(SerialPorts, UsbDeviceWithoutTextsStillSaysWhatItIs) {
    TSerialDevice d;
    d.Path = d.Device = "/dev/ttyUSB3";
    EXPECT_EQ(d.Description(), "USB-адаптер последовательного порта");
    d.Usb = true;
    EXPECT_EQ(d.Description(), "USB-устройство");
    d.VendorId = "0403";
    d.ProductId = "6015";
    d.Manufacturer = "FTDI";
    // There is no product text and no serial number here, so those parts drop out without leaving
    // stray spaces or commas.
    EXPECT_EQ(d.Description(), "FTDI (0403:6015)");
    d.Device = d.Path = "/dev/ttyACM2";
    // The vendor fields are still filled from above, but with Usb false the text comes from the
    // ttyACM name again.
    d.Usb = false;
    EXPECT_EQ(d.Description(), "USB-модем (CDC ACM)");
}

TEST(SerialPorts, DevicePathTakesBareNamesFromDev) {
    EXPECT_EQ(DevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePath("/dev/serial/by-id/x"), "/dev/serial/by-id/x");
    EXPECT_EQ(DevicePath("pts/3"), "pts/3"); // relative with a folder: refused by BindPort
    // An empty name stays empty instead of turning into the folder "/dev/".
    EXPECT_EQ(DevicePath(""), "");
}

TEST(SerialPorts, BindingWritesTheLinkAndReplacesAnEarlierOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(".local/share/lm3-hart"); // not there yet
    TPty modem;
    ASSERT_FALSE(modem.path.isEmpty());

    // Asking for a binding while the folder does not exist yet gives an empty answer, not a
    // failure.
    EXPECT_TRUE(BoundDevice(folder, 1).isEmpty());
    QString error;
    ASSERT_TRUE(BindPort(folder, 1, modem.path, &error)) << error.toStdString();
    // Reads the link from disk first, so that a mistake shared by BindPort and BoundDevice cannot
    // hide.
    EXPECT_EQ(QFileInfo(folder + "/COM1").symLinkTarget(), modem.path);
    EXPECT_EQ(BoundDevice(folder, 1), modem.path);

    // /dev/null is accepted as a device, which makes it a handy second target that needs no
    // terminal of its own.
    ASSERT_TRUE(BindPort(folder, 1, "/dev/null", &error)) << error.toStdString();
    EXPECT_EQ(BoundDevice(folder, 1), "/dev/null");
    EXPECT_TRUE(BoundDevice(folder, 2).isEmpty());
    // No temporary link is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"COM1"});
}

TEST(SerialPorts, BindingRefusesWhatIsNoSerialDeviceAndChangesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("links");
    // Gives port 2 a good binding first, so that the end of the test can show the refused calls
    // left it alone. The error argument may be omitted.
    ASSERT_TRUE(BindPort(folder, 2, "/dev/null"));
    {
        // This file serves two cases: as a device that is a regular file, and as an obstacle where
        // the link for port 3 would go.
        QFile plain(folder + "/COM3");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("keep");
    }
    struct TCase {
        const char* name;
        int port;
        QString device;
        const char* inError;
    };
    // Each case has one thing wrong, and inError is the fragment of the message that proves it was
    // refused for that reason and not for another.
    const TCase cases[] = {
        {"port 0", 0, "/dev/null", "номер порта"},
        {"relative path", 2, "links/COM3", "полным путём"},
        {"missing device", 2, "/dev/ttyUSB_nothing_here", "недоступно"},
        {"regular file", 2, folder + "/COM3", "не является последовательным"},
        {"folder", 2, dir.path(), "не является последовательным"},
        {"plain COM3 file kept", 3, "/dev/null", "не является ссылкой"},
    };
    for (const TCase& c : cases) {
        QString error;
        EXPECT_FALSE(BindPort(folder, c.port, c.device, &error)) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.inError)))
            << c.name << ": " << error.toStdString();
    }
    // Four of the refused cases aimed at port 2, and its first binding must have survived them
    // all.
    EXPECT_EQ(BoundDevice(folder, 2), "/dev/null");
    QFile plain(folder + "/COM3");
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), "keep");
}

TEST(SerialPorts, SerialComponentOpensTheBoundDeviceAndNeverFallsBackWhenItIsGone) {
    int argc = 1;
    char name[] = "serialports_test";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these locals
    // are declared before it and outlive it.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The link folder is static and shared by the whole process, so the old value is kept here and
    // put back at the end.
    const QString previous = TComm32::LinkFolder();
    TComm32::SetLinkFolder(dir.path());

    // Held by pointer so that the terminal can be destroyed in mid-test while comm lives on.
    auto modem = std::make_unique<TPty>();
    ASSERT_TRUE(BindPort(dir.path(), 7, modem->path));
    TComm32 comm;
    comm.SetCommPort("COM7");
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    // The name resolves to the link itself and not to its target, which is why the result is the
    // same after the device has gone.
    EXPECT_EQ(TComm32::ResolvePortName("COM7"), dir.path() + "/COM7");
    EXPECT_NO_THROW(comm.OpenPort());
    comm.ClosePort();

    // Unplugged: the link points nowhere, and the port is still that link, not /dev/ttyS6.
    modem.reset();
    EXPECT_EQ(TComm32::ResolvePortName("COM7"), dir.path() + "/COM7");
    // Written as try and catch rather than EXPECT_THROW because the message is checked too;
    // reaching ADD_FAILURE means that the open succeeded.
    try {
        comm.OpenPort();
        ADD_FAILURE() << "a port whose device is gone opened";
    } catch (const ECommsError& e) {
        EXPECT_TRUE(e.Message().startsWith("Ошибка открытия порта")) << e.what();
    }
    EXPECT_FALSE(comm.IsOpen());
    TComm32::SetLinkFolder(previous == QCoreApplication::applicationDirPath() ? QString()
                                                                              : previous);
}
