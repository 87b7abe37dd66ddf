// How a port name of the settings ("COM2", a device path) becomes a device: the COMn links of the
// link folder, remembered once seen, else the machine's /dev/ttyS<n-1>.
#include "Comm32.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

#include <sys/stat.h>

namespace {

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

std::mutex linkFolderLock;
QString linkFolder;
// The COMn links through which a port name resolved in this run: such a link stays the port
// while it is missing (a simulator restarting, udev recreating it on replug).
QSet<QString> seenLinks;

} // namespace

void TComm32::SetLinkFolder(const QString& folder) {
    const std::lock_guard lock(linkFolderLock);
    linkFolder = folder;
}

QString TComm32::LinkFolder() {
    {
        const std::lock_guard lock(linkFolderLock);
        if (!linkFolder.isEmpty())
            return linkFolder;
    }
    return ProgramFolder();
}

QString TComm32::ResolvePortName(const QString& name) {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]+)$"));
    const QRegularExpressionMatch match = comName.match(name);
    if (!match.hasMatch())
        return name;
    // A link that points nowhere is still the operator's choice: opening it then fails visibly.
    const QString link = LinkFolder() + QLatin1Char('/') + name;
    struct stat st {};
    const bool exists = ::lstat(QFile::encodeName(link).constData(), &st) == 0;
    {
        // A link seen once keeps meaning this port while it is away: falling back to a serial
        // device of the machine would send every later request to an unrelated line.
        const std::lock_guard lock(linkFolderLock);
        if (exists)
            seenLinks.insert(link);
        if (exists || seenLinks.contains(link))
            return link;
    }
    bool ok = false;
    const uint number = match.captured(1).toUInt(&ok);
    if (!ok || number == 0)
        return name;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}
