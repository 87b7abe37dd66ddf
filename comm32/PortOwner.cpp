#include "PortOwner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comm32 {

namespace {

std::mutex lockFolderMutex;
QString lockFolder;

// A lock file is eleven bytes; anything much longer is no lock of this kind.
constexpr qint64 kLockReadLimit = 128;

QString LockPath(const QString& devicePath) {
    return LockFolder() + QLatin1Char('/') + LockFileName(devicePath);
}

QByteArray ReadSmallFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* next = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t r = ::write(fd, next, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        next += r;
        left -= static_cast<size_t>(r);
    }
    return true;
}

// The lock's text in a temporary file of the lock folder, so that the lock appears whole when
// it is linked to its name; empty when the folder cannot be written.
QByteArray WriteTemporaryLock(const QString& folder) {
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/LTMP.XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    // Readable by everyone: other users' programs name the holder from it.
    const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, LockFileText(::getpid()));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(name.constData());
        return {};
    }
    return name;
}

// The device a path names: a link followed to its target.
QString DevicePathOf(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// A unit name as one word of a shell command: systemd escapes ('\x2d') survive only quoted.
QString ShellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@._:+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

void SetLockFolder(const QString& folder) {
    const std::lock_guard lock(lockFolderMutex);
    lockFolder = folder;
}

QString LockFolder() {
    const std::lock_guard lock(lockFolderMutex);
    return lockFolder.isEmpty() ? QStringLiteral("/run/lock") : lockFolder;
}

QString LockFileName(const QString& devicePath) {
    QString device = DevicePathOf(devicePath);
    static const QString kDev = QStringLiteral("/dev/");
    if (device.startsWith(kDev))
        device = device.mid(kDev.size());
    while (device.startsWith(QLatin1Char('/')))
        device.remove(0, 1);
    device.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + device;
}

QByteArray LockFileText(pid_t pid) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return QByteArray(text, n);
}

pid_t LockFilePid(const QByteArray& text) {
    bool ok = false;
    const long pid = text.trimmed().toLong(&ok);
    return ok && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

bool IsProcessAlive(pid_t pid) {
    if (pid <= 0)
        return false;
    // EPERM: the process exists but belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

TLockOutcome TakePortLock(const QString& devicePath, bool ownStale, pid_t* holder) {
    const QString folder = LockFolder();
    const QByteArray temporary = WriteTemporaryLock(folder);
    if (temporary.isEmpty())
        return TLockOutcome::NotWritten;
    const QByteArray lock = QFile::encodeName(LockPath(devicePath));
    TLockOutcome outcome = TLockOutcome::NotWritten;
    // Twice at most: once more after removing a stale lock. Should another program take the
    // lock in between, the second try finds it live.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(temporary.constData(), lock.constData()) == 0) {
            outcome = TLockOutcome::Taken;
            break;
        }
        if (errno != EEXIST)
            break;
        const pid_t pid = LockFilePid(ReadSmallFile(QFile::decodeName(lock), kLockReadLimit));
        // A lock in a form this reader does not know (another program's binary number) is
        // nobody's to remove: the port opens without a lock file of its own.
        if (pid <= 0)
            break;
        const bool leftOver = pid == ::getpid() ? ownStale : !IsProcessAlive(pid);
        if (!leftOver) {
            if (holder)
                *holder = pid;
            outcome = TLockOutcome::HeldByLive;
            break;
        }
        if (::unlink(lock.constData()) != 0 && errno != ENOENT)
            break;
    }
    ::unlink(temporary.constData());
    return outcome;
}

QString LockFilePath(const QString& devicePath) {
    return LockPath(devicePath);
}

void ReleaseLockFile(const QString& lockPath) {
    if (LockFilePid(ReadSmallFile(lockPath, kLockReadLimit)) == ::getpid())
        ::unlink(QFile::encodeName(lockPath).constData());
}

void ReleasePortLock(const QString& devicePath) {
    ReleaseLockFile(LockPath(devicePath));
}

pid_t PortLockHolder(const QString& devicePath) {
    return LockFilePid(ReadSmallFile(LockPath(devicePath), kLockReadLimit));
}

TProcessFacts ReadProcessFacts(pid_t pid) {
    TProcessFacts facts;
    facts.Pid = pid;
    const QString folder = QStringLiteral("/proc/%1/").arg(pid);
    facts.Comm = ReadSmallFile(folder + QStringLiteral("comm"), 256);
    facts.Cgroup = ReadSmallFile(folder + QStringLiteral("cgroup"), 64 * 1024);
    return facts;
}

QString LoggerServiceOf(const QByteArray& cgroupText) {
    static const QRegularExpression unit(QStringLiteral("^(lm3-hart-logger@.+)\\.service$"));
    // Each line is "<id>:<controllers>:<path>"; the unit is one component of the path.
    for (const QByteArray& line : cgroupText.split('\n')) {
        const int pathStart = line.indexOf(':', line.indexOf(':') + 1);
        if (pathStart < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(pathStart + 1)).trimmed();
        for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = unit.match(part);
            if (match.hasMatch())
                return match.captured(1);
        }
    }
    return {};
}

QString PortOwnerText(const QString& device, const TProcessFacts& holder) {
    if (holder.Pid <= 0)
        return {};
    const QString comm = QString::fromUtf8(holder.Comm).trimmed();
    const QString pid = QString::number(holder.Pid);
    const QString service = LoggerServiceOf(holder.Cgroup);
    if (comm == QStringLiteral("hartlogger") && !service.isEmpty())
        return QStringLiteral("Порт %1 занят службой %2 (процесс %3). Чтобы открыть его здесь, "
                              "остановите службу: sudo systemctl stop %4")
            .arg(device, service, pid, ShellWord(service));
    if (comm == QStringLiteral("hartpanel"))
        return QStringLiteral("Порт %1 занят программой hartpanel (процесс %2). Закройте её или "
                              "выберите другой порт.")
            .arg(device, pid);
    if (comm.isEmpty())
        return QStringLiteral("Порт %1 занят процессом %2.").arg(device, pid);
    return QStringLiteral("Порт %1 занят процессом %2 (%3).").arg(device, pid, comm);
}

QString DescribePortOwner(const QString& devicePath) {
    const pid_t pid = PortLockHolder(devicePath);
    if (!IsProcessAlive(pid))
        return {};
    return PortOwnerText(DevicePathOf(devicePath), ReadProcessFacts(pid));
}

} // namespace comm32
