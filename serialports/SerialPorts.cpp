/*
 * Finds serial device nodes, describes them from sysfs and keeps the COMn symbolic links that tie
 * port numbers to them. Listing first resolves the by-id links, then scans /dev family by family;
 * either way the node's name leads into /sys/class/tty, from where the USB identity is filled in
 * for Description() to print. Binding goes the other way: the typed name becomes a path, the path
 * is checked with stat, and a link to it is renamed into place. Nothing is cached between calls,
 * so each result reflects the file system at that moment.
 */
#include "SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace serialports {

namespace {

// Gives an empty string both for a file that cannot be opened and for a blank one, so callers
// treat an absent sysfs attribute as "not known". Trimming drops the line end, which lets "0\n"
// compare equal to "0".
QString ReadLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readLine(256)).trimmed();
}

// The sysfs facts of a tty device (ttyUSB0, ttyACM1, ttyS0): the USB device it hangs off,
// found by walking up from the tty's device folder to the first folder with an idVendor.
void DescribeFromSysfs(TSerialDevice& device, const QString& sysRoot) {
    // The name comes from Device, not Path: class/tty has an entry for ttyUSB0 but none for a
    // by-id link name.
    const QString name = QFileInfo(device.Device).fileName();
    const QString top = QFileInfo(sysRoot).canonicalFilePath();
    QString folder = QFileInfo(sysRoot + "/class/tty/" + name + "/device").canonicalFilePath();
    if (top.isEmpty())
        return;
    // For example .../usb1/1-2/1-2:1.0/ttyUSB0 goes up through 1-2:1.0 to 1-2, where idVendor is
    // found. Both paths are canonical, otherwise a link in the root would break the prefix test.
    // The added slash ends the walk at the root itself; a tty with no device entry gives an empty
    // folder and skips the loop.
    while (!folder.isEmpty() && folder.startsWith(top + QLatin1Char('/'))) {
        if (QFileInfo::exists(folder + "/idVendor")) {
            device.Usb = true;
            device.VendorId = ReadLine(folder + "/idVendor");
            device.ProductId = ReadLine(folder + "/idProduct");
            device.Manufacturer = ReadLine(folder + "/manufacturer");
            device.Product = ReadLine(folder + "/product");
            device.Serial = ReadLine(folder + "/serial");
            return;
        }
        folder = QFileInfo(folder).path();
    }
}

// A ttyS node with no UART behind it: the serial core reports its type as 0.
bool IsEmptySerialSlot(const QString& name, const QString& sysRoot) {
    // A missing type file reads as empty, not "0", so a node that sysfs says nothing about stays
    // in the list.
    const QString type = ReadLine(sysRoot + "/class/tty/" + name + "/type");
    return type == QLatin1String("0");
}

// The nodes of one family (ttyUSB0, ttyUSB1, ...) in the order of their numbers.
QStringList NumberedNodes(const QString& devRoot, const QString& family) {
    const QRegularExpression pattern(QStringLiteral("^%1([0-9]+)$").arg(family));
    QList<std::pair<qulonglong, QString>> found;
    // QDir::System is what lets device nodes through; QDir::Files admits the plain files that
    // stand in for them in a fake tree. The wildcard also matches names such as ttyUSBx, which the
    // anchored pattern then drops.
    const QStringList names =
        QDir(devRoot).entryList({family + QLatin1Char('*')},
                                QDir::System | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            found.append({m.captured(1).toULongLong(), name});
    }
    // Pairs compare by number first, so 2 comes before 10, where sorting by text would put
    // ttyUSB10 ahead of ttyUSB2.
    std::sort(found.begin(), found.end());
    QStringList result;
    for (const auto& [number, name] : found)
        result.append(name);
    return result;
}

// With root /tmp/x, /tmp/x/dev/ttyUSB0 becomes /dev/ttyUSB0. The root is resolved first because
// the path passed in is already canonical.
QString WithoutRoot(const QString& path, const QString& root) {
    if (root.isEmpty())
        return path;
    const QString top = QFileInfo(root).canonicalFilePath();
    return path.startsWith(top + QLatin1Char('/')) ? path.mid(top.size()) : path;
}

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString TSerialDevice::Description() const {
    const QString name = QFileInfo(Device).fileName();
    // Without USB facts only the node's name is left to go by; a name of another family, such as
    // ttyAMA0, gets an empty description.
    if (!Usb) {
        if (name.startsWith(QLatin1String("ttyS")))
            return QStringLiteral("последовательный порт");
        if (name.startsWith(QLatin1String("ttyACM")))
            return QStringLiteral("USB-модем (CDC ACM)");
        if (name.startsWith(QLatin1String("ttyUSB")))
            return QStringLiteral("USB-адаптер последовательного порта");
        return QString();
    }
    QString text = Product;
    // The maker is put in front only when the product text does not already begin with it:
    // "Prolific USB-Serial Controller" stays as it is, while "FT232R USB UART" becomes "FTDI
    // FT232R USB UART".
    if (!Manufacturer.isEmpty() && !Product.startsWith(Manufacturer))
        text = text.isEmpty() ? Manufacturer : Manufacturer + QLatin1Char(' ') + Product;
    if (text.isEmpty())
        text = QStringLiteral("USB-устройство");
    if (!VendorId.isEmpty() || !ProductId.isEmpty())
        text += QStringLiteral(" (%1:%2)").arg(VendorId, ProductId);
    if (!Serial.isEmpty())
        text += QStringLiteral(", серийный номер %1").arg(Serial);
    return text;
}

// A USB device with a by-id link is listed twice, once under the link and once under its node, so
// an operator can pick either name.
std::vector<TSerialDevice> ListSerialDevices(const QString& root) {
    const QString devRoot = root + QStringLiteral("/dev");
    const QString sysRoot = root + QStringLiteral("/sys");
    std::vector<TSerialDevice> devices;

    const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    const QStringList links = byId.entryList(
        QDir::System | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : links) {
        const QString target = QFileInfo(byId.filePath(name)).canonicalFilePath();
        if (target.isEmpty())
            continue; // the device behind the link is gone
        TSerialDevice d;
        d.Path = QStringLiteral("/dev/serial/by-id/") + name;
        d.Device = WithoutRoot(target, root);
        DescribeFromSysfs(d, sysRoot);
        devices.push_back(d);
    }

    for (const QString& family :
         {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM"), QStringLiteral("ttyS")}) {
        for (const QString& name : NumberedNodes(devRoot, family)) {
            if (family == QLatin1String("ttyS") && IsEmptySerialSlot(name, sysRoot))
                continue;
            TSerialDevice d;
            d.Path = d.Device = QStringLiteral("/dev/") + name;
            DescribeFromSysfs(d, sysRoot);
            devices.push_back(d);
        }
    }
    return devices;
}

QString LinkPath(const QString& linkFolder, int portNumber) {
    return linkFolder + QStringLiteral("/COM%1").arg(portNumber);
}

QString BoundDevice(const QString& linkFolder, int portNumber) {
    const QFileInfo link(LinkPath(linkFolder, portNumber));
    // The link test comes first because exists() follows links: for an unplugged device it is
    // false, yet the binding must still be reported.
    if (link.isSymLink())
        return link.symLinkTarget();
    return link.exists() ? link.filePath() : QString();
}

QString DevicePath(const QString& typed) {
    // Empty input stays empty instead of turning into "/dev/". A relative path with a slash also
    // passes unchanged, and BindPort refuses it.
    if (typed.isEmpty() || typed.contains(QLatin1Char('/')))
        return typed;
    return QStringLiteral("/dev/") + typed;
}

bool BindPort(const QString& linkFolder, int portNumber, const QString& device, QString* error) {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (portNumber < 1)
        return fail(QStringLiteral("Неверный номер порта: %1").arg(portNumber));
    const QString path = DevicePath(device);
    // A relative path would mean two things here: stat resolves it against the working directory,
    // a symbolic link against its own folder.
    if (!QDir::isAbsolutePath(path))
        return fail(QStringLiteral("Укажите устройство полным путём: %1").arg(device));
    struct stat st {};
    // stat follows links, so a by-id name is judged by the node behind it, while the link made
    // below stores the name as given.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return fail(QStringLiteral("Устройство %1 недоступно: %2").arg(path, SystemError(errno)));
    if (!S_ISCHR(st.st_mode))
        return fail(QStringLiteral("%1 не является последовательным устройством").arg(path));
    if (!QDir().mkpath(linkFolder))
        return fail(QStringLiteral("Не удалось создать папку %1").arg(linkFolder));

    const QString link = LinkPath(linkFolder, portNumber);
    const QByteArray linkName = QFile::encodeName(link);
    // lstat looks at COMn itself, so a dangling link still counts as a link and may be replaced.
    if (::lstat(linkName.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
        return fail(QStringLiteral("%1 уже есть и не является ссылкой; удалите его, чтобы "
                                   "связать порт COM%2 с устройством")
                        .arg(link)
                        .arg(portNumber));
    // A new link beside the old one, renamed over it: the port is never without a link.
    const QByteArray temporary = linkName + ".new-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(path).constData(), temporary.constData()) != 0)
        return fail(
            QStringLiteral("Не удалось создать ссылку %1: %2").arg(link, SystemError(errno)));
    // rename replaces the link itself, not the device it points to. Both names are in the same
    // folder, hence on one file system, as rename requires.
    if (::rename(temporary.constData(), linkName.constData()) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(
            QStringLiteral("Не удалось создать ссылку %1: %2").arg(link, SystemError(code)));
    }
    return true;
}

} // namespace serialports
