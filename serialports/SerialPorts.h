// The serial devices of this machine, and the binding of a port number "COMn" to one of them.
//
// The programs name their ports "COM1", "COM2", ...; a file or symbolic link COMn in the
// folder of the port links (see TComm32::LinkFolder) says which device a port number stands
// for. This module lists the devices an operator can choose from and writes that link.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace serialports {

struct TSerialDevice {
    QString Path;   // what to open: /dev/serial/by-id/..., /dev/ttyUSB0, /dev/ttyS0, ...
    QString Device; // the device node it is, e.g. /dev/ttyUSB0 (the same as Path when no link)
    // From sysfs, for a USB device: vendor and product ids (4 hexadecimal digits each), the
    // manufacturer, product and serial texts; empty when not known.
    QString VendorId;
    QString ProductId;
    QString Manufacturer;
    QString Product;
    QString Serial;
    bool Usb = false;

    // One line for the operator: "FTDI FT232R USB UART (0403:6001), серийный номер A6008isP",
    // "последовательный порт на плате", ...
    QString Description() const;
};

// Lists, in this order: the links in /dev/serial/by-id (names that stay the same across
// reboots and replugging), then the existing /dev/ttyUSB*, /dev/ttyACM* and /dev/ttyS* nodes,
// each group in natural order (ttyUSB2 before ttyUSB10). A ttyS port that sysfs reports with
// no UART behind it (type 0) is left out. `root` is prefixed to /dev and /sys, so tests list a
// fake tree; paths in the result are the machine's own (without the root).
std::vector<TSerialDevice> ListSerialDevices(const QString& root = QString());

// The link of port `portNumber` in `linkFolder`: linkFolder/COMn.
QString LinkPath(const QString& linkFolder, int portNumber);

// The device port `portNumber` is bound to: the target of its link, or the path of a plain
// file there; empty when there is none.
QString BoundDevice(const QString& linkFolder, int portNumber);

// Binds port `portNumber` (1 or more) to `device` (an absolute path; a bare name such as
// "ttyUSB0" means /dev/ttyUSB0): writes linkFolder/COMn as a symbolic link to it, creating the
// folder when needed and replacing an earlier link in one step. The device must exist and be
// a character device. An existing COMn that is not a symbolic link is left alone and refused.
// False with *error set (in Russian) when nothing was changed.
bool BindPort(const QString& linkFolder, int portNumber, const QString& device,
              QString* error = nullptr);

// The absolute device path an operator typed: "ttyUSB0" -> "/dev/ttyUSB0".
QString DevicePath(const QString& typed);

} // namespace serialports
