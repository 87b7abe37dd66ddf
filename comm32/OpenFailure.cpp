// The operator's message of a port that would not open: the device (and what its link points to),
// the reason, and what to do about a lack of access or a port held by another program.
#include "Comm32.h"

#include "AccessAdvice.h"
#include "PortOwner.h"
#include "SysError.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace comm32 {

QString OpenFailureText(const QString& first, const QString& path, int err, const QString& reason) {
    const QByteArray encoded = QFile::encodeName(path);
    QString device = path;
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(encoded.constData(), target, sizeof target);
        if (n > 0 && static_cast<size_t>(n) < sizeof target)
            device += QStringLiteral(" → ") + QFile::decodeName(QByteArray(target, n));
    }
    QString text = first;
    text += QLatin1Char('\n') + device + QStringLiteral(": ") +
            (reason.isEmpty() ? syserror::Describe(err) : reason);
    if (err == EACCES || err == EPERM)
        text += QLatin1Char('\n') + AccessAdvice(DeviceAccessOf(encoded), CurrentUserAccess());
    if (err == EBUSY || err == EWOULDBLOCK) {
        // Exclusive mode (EBUSY), the advisory lock (EWOULDBLOCK) or a lock file: the holder,
        // when its lock file names it.
        const QString owner = DescribePortOwner(path);
        if (!owner.isEmpty())
            text += QLatin1Char('\n') + owner;
    }
    return text;
}

} // namespace comm32
