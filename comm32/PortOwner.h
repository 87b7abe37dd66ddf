// Who owns a serial line. An opened port is announced by a UUCP lock file in the lock folder
// (/run/lock on Debian), so that another program that finds the port busy can tell the
// operator which program holds it and how to free it.
//
// The lock file is named "LCK..<device>", where <device> is the device's path below /dev with
// '/' turned into '_' (ttyUSB0, pts_3), and holds the holder's process number in the HDB UUCP
// format: ten characters right-aligned and a newline. A lock folder that cannot be written is
// no reason to refuse a port: the port then simply opens without a lock file.
//
// The operator's text is a plain function of plain values (the /proc files as text); the
// readers of the system fill them.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace comm32 {

// The folder of lock files for every port of the process; empty (the default) means /run/lock.
// Set once at start-up (tests: a folder of their own).
void SetLockFolder(const QString& folder);
QString LockFolder();

// "LCK..ttyUSB0" of /dev/ttyUSB0, "LCK..pts_3" of /dev/pts/3. A link is followed to its
// device; a path outside /dev gives its whole path without the leading '/'.
QString LockFileName(const QString& devicePath);
// "      1234\n".
QByteArray LockFileText(pid_t pid);
// The process number of a lock file's text (blanks around it allowed); 0 when it holds none.
pid_t LockFilePid(const QByteArray& text);

// Whether the process exists (also one of another user).
bool IsProcessAlive(pid_t pid);

enum class TLockOutcome {
    Taken,      // the lock file is this process's now
    HeldByLive, // another live process holds it: the port is busy
    NotWritten, // the folder cannot be written (or a stale lock cannot be removed): no lock
};

// Takes the lock of the device for this process: made exclusively and whole (a temporary file
// linked to the lock's name); a lock of a process that no longer runs, or of this very process
// when `ownStale` (the caller holds the device itself, so that lock is left over), is replaced.
// *holder gets the live holder's number for HeldByLive.
TLockOutcome TakePortLock(const QString& devicePath, bool ownStale, pid_t* holder);
// Removes the device's lock when it is this process's.
void ReleasePortLock(const QString& devicePath);
// The path of the device's lock file, taken when the port opens: a link to the device
// (/dev/serial/by-id/…) may be gone by the time the port closes (the adapter pulled out).
QString LockFilePath(const QString& devicePath);
// Removes that lock file when it is this process's.
void ReleaseLockFile(const QString& lockPath);

// The process number in the device's lock file; 0 when there is none.
pid_t PortLockHolder(const QString& devicePath);

// What /proc tells about a process: its command name (/proc/<pid>/comm) and control groups
// (/proc/<pid>/cgroup), as the files read; empty when they cannot be read.
struct TProcessFacts {
    pid_t Pid = 0;
    QByteArray Comm;
    QByteArray Cgroup;
};
TProcessFacts ReadProcessFacts(pid_t pid);

// The systemd unit "lm3-hart-logger@<line>" whose control group the process runs in, from the
// text of /proc/<pid>/cgroup (v2 "0::/…" or v1 lines); empty when it runs in none.
QString LoggerServiceOf(const QByteArray& cgroupText);

// The operator's line about the holder of a busy port:
// - the logging service: "Порт <device> занят службой <unit> (процесс <pid>). Чтобы открыть
//   его здесь, остановите службу: sudo systemctl stop <unit>";
// - hartpanel: "Порт <device> занят программой hartpanel (процесс <pid>). Закройте её или
//   выберите другой порт.";
// - anything else: "Порт <device> занят процессом <pid> (<comm>)." (without the parentheses
//   when the name is unknown).
// Empty when no holder is known (pid 0).
QString PortOwnerText(const QString& device, const TProcessFacts& holder);

// The line above for the device's holder as the lock file and /proc name it; empty when the
// lock names none, or a process that no longer runs.
QString DescribePortOwner(const QString& devicePath);

} // namespace comm32
