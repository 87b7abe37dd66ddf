// A fake /dev and /sys under a temporary root, laid out as Linux lays out serial devices: a
// USB serial adapter (ttyUSB), a USB modem (ttyACM), on-board ports with and without a UART,
// and the by-id links udev makes for the USB ones.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace serialtest {

class TFakeSystem {
public:
    TFakeSystem() { EXPECT_TRUE(dir_.isValid()); }
    QString Root() const { return dir_.path(); }
    QString Path(const QString& relative) const { return dir_.filePath(relative); }

    void File(const QString& relative, const QByteArray& content = QByteArray()) {
        const QString path = Path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void Link(const QString& relative, const QString& target) {
        const QString path = Path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
            0);
    }
    // A USB device folder with its identity files, and a tty below it linked from class/tty.
    void UsbTty(const QString& tty, const QString& usbFolder, const QString& ttyBelowUsb,
                const QByteArray& vendor, const QByteArray& product, const QByteArray& maker,
                const QByteArray& productName, const QByteArray& serial) {
        const QString usb = "sys/devices/pci0000:00/0000:00:14.0/" + usbFolder;
        File(usb + "/idVendor", vendor + "\n");
        File(usb + "/idProduct", product + "\n");
        if (!maker.isEmpty())
            File(usb + "/manufacturer", maker + "\n");
        File(usb + "/product", productName + "\n");
        if (!serial.isEmpty())
            File(usb + "/serial", serial + "\n");
        ASSERT_TRUE(QDir().mkpath(Path(usb + "/" + ttyBelowUsb)));
        Link("sys/class/tty/" + tty + "/device", Path(usb + "/" + ttyBelowUsb));
        File("dev/" + tty);
    }
    // An on-board port: type 0 means no UART behind the node.
    void OnBoardTty(const QString& tty, const QByteArray& type) {
        const QString folder = "sys/devices/platform/serial8250/tty/" + tty;
        File(folder + "/type", type + "\n");
        Link("sys/class/tty/" + tty, Path(folder));
        File("dev/" + tty);
    }

    // The machine most tests use.
    void Typical() {
        UsbTty("ttyUSB0", "usb1/1-2", "1-2:1.0/ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART",
               "A6008isP");
        UsbTty("ttyUSB10", "usb1/1-4", "1-4:1.0/ttyUSB10", "067b", "2303", "Prolific",
               "Prolific USB-Serial Controller", "");
        UsbTty("ttyUSB2", "usb1/1-3", "1-3:1.0/ttyUSB2", "1a86", "7523", "", "USB Serial", "");
        UsbTty("ttyACM0", "usb2/2-1", "2-1:1.0/tty/ttyACM0", "2341", "0043",
               "Arduino (www.arduino.cc)", "Arduino Uno", "75834353");
        OnBoardTty("ttyS0", "4");
        OnBoardTty("ttyS1", "0");
        OnBoardTty("ttyS10", "4");
        File("dev/ttyS2");   // a node sysfs says nothing about
        File("dev/ttyUSBx"); // not a numbered node
        File("dev/tty0");    // a virtual console, not a serial port
        Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "../../ttyUSB0");
        Link("dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75834353-if00", "../../ttyACM0");
        Link("dev/serial/by-id/usb-gone-if00-port0", "../../ttyUSB7"); // unplugged
    }

private:
    QTemporaryDir dir_;
};

} // namespace serialtest
