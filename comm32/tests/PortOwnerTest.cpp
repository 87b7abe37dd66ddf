// The lock file of an opened port and the operator's line about the holder of a busy port:
// the file's name and text, its replacement when left over, the holder named from the text of
// /proc, and the component that says who holds a line it cannot open.
#include "PortOwner.h"
#include "Comm32.h"
#include "Comm32TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace comm32test;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A process that runs under the given command name until the object ends.
class NamedProcess {
public:
    explicit NamedProcess(const char* name) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            ::prctl(PR_SET_NAME, name);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                _exit(1);
            // Until the parent closes its end.
            while (::read(hold[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char byte = 0;
        if (pid_ < 0 || ::read(ready[0], &byte, 1) != 1)
            pid_ = -1;
        ::close(ready[0]);
    }
    ~NamedProcess() {
        ::close(hold_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
};

// The number of a process that has ended (and been reaped).
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        _exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

QString OwnComm() {
    return QString::fromUtf8(ReadAll(QStringLiteral("/proc/self/comm"))).trimmed();
}

TEST(PortLockFile, NameAndText) {
    const struct {
        const char* device;
        const char* name;
    } names[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyS1", "LCK..ttyS1"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-FTDI", "LCK..serial_by-id_usb-FTDI"},
        {"/srv/lines/ttyV0", "LCK..srv_lines_ttyV0"},
    };
    for (const auto& n : names)
        EXPECT_EQ(comm32::LockFileName(QString::fromUtf8(n.device)), QString::fromUtf8(n.name))
            << n.device;

    const struct {
        pid_t pid;
        const char* text;
    } texts[] = {
        {1, "         1\n"},
        {1234, "      1234\n"},
        {2147483647, "2147483647\n"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(comm32::LockFileText(t.pid), QByteArray(t.text)) << t.pid;
        EXPECT_EQ(comm32::LockFilePid(t.text), t.pid) << t.text;
    }

    const struct {
        const char* text;
        pid_t pid;
    } read[] = {
        {"", 0}, {"\n", 0}, {"abc\n", 0}, {"-5\n", 0}, {"0\n", 0}, {"12 34\n", 0}, {"  42  \n", 42},
    };
    for (const auto& r : read)
        EXPECT_EQ(comm32::LockFilePid(r.text), r.pid) << r.text;
}

// A link is named after the device it points to: a COMn link and its device share one lock.
TEST(PortLockFile, LinkIsNamedAfterItsDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("COM1"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    EXPECT_EQ(comm32::LockFileName(link), QStringLiteral("LCK..null"));
}

class PortLock : public testing::Test {
protected:
    QTemporaryDir folder;
    const QString device = QStringLiteral("/dev/ttyUSB7");
    QString lockPath;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        comm32::SetLockFolder(folder.path());
        lockPath = folder.filePath(QStringLiteral("LCK..ttyUSB7"));
    }
    void TearDown() override { comm32::SetLockFolder(QString()); }

    // Nothing but the lock (or nothing at all) is left in the folder: no temporary file.
    void ExpectOnlyTheLock(bool lockThere) {
        const QStringList entries = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(entries, lockThere ? QStringList{QStringLiteral("LCK..ttyUSB7")} : QStringList{})
            << entries.join(' ').toStdString();
    }
};

TEST_F(PortLock, TakenWholeAndReleased) {
    pid_t holder = 0;
    ASSERT_EQ(comm32::TakePortLock(device, false, &holder), comm32::TLockOutcome::Taken);
    EXPECT_EQ(ReadAll(lockPath), comm32::LockFileText(::getpid()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ExpectOnlyTheLock(true);
    EXPECT_EQ(comm32::PortLockHolder(device), ::getpid());

    comm32::ReleasePortLock(device);
    ExpectOnlyTheLock(false);
}

// What a lock already there means: replaced when its process is gone (or is this process, when
// the caller holds the device itself), else the port is busy and the lock stays as it was.
TEST_F(PortLock, ExistingLock) {
    NamedProcess live("minicom");
    ASSERT_GT(live.Pid(), 0);
    const struct {
        const char* name;
        QByteArray text;
        bool ownStale;
        comm32::TLockOutcome outcome;
        pid_t holder;
    } cases[] = {
        {"dead process", comm32::LockFileText(DeadPid()), false, comm32::TLockOutcome::Taken, 0},
        // Another program's form of lock (a binary number, an empty file): not removed, the
        // port opens without a lock of its own.
        {"unreadable number", "garbage\n", false, comm32::TLockOutcome::NotWritten, 0},
        {"empty", "", false, comm32::TLockOutcome::NotWritten, 0},
        {"live process", comm32::LockFileText(live.Pid()), false, comm32::TLockOutcome::HeldByLive,
         live.Pid()},
        {"live process, old ASCII form", QByteArray::number(live.Pid()) + '\n', true,
         comm32::TLockOutcome::HeldByLive, live.Pid()},
        {"this process, device held here", comm32::LockFileText(::getpid()), true,
         comm32::TLockOutcome::Taken, 0},
        {"this process, device not held here", comm32::LockFileText(::getpid()), false,
         comm32::TLockOutcome::HeldByLive, ::getpid()},
    };
    for (const auto& c : cases) {
        WriteFile(lockPath, c.text);
        pid_t holder = 0;
        EXPECT_EQ(comm32::TakePortLock(device, c.ownStale, &holder), c.outcome) << c.name;
        EXPECT_EQ(holder, c.holder) << c.name;
        EXPECT_EQ(ReadAll(lockPath), c.outcome == comm32::TLockOutcome::Taken
                                         ? comm32::LockFileText(::getpid())
                                         : c.text)
            << c.name;
        ExpectOnlyTheLock(true);
        QFile::remove(lockPath);
    }
}

TEST_F(PortLock, LockOfAnotherProcessIsNotReleased) {
    NamedProcess other("minicom");
    ASSERT_GT(other.Pid(), 0);
    WriteFile(lockPath, comm32::LockFileText(other.Pid()));
    comm32::ReleasePortLock(device);
    EXPECT_EQ(ReadAll(lockPath), comm32::LockFileText(other.Pid()));
}

TEST_F(PortLock, FolderThatCannotBeWrittenGivesNoLock) {
    comm32::SetLockFolder(folder.filePath(QStringLiteral("missing")));
    pid_t holder = 0;
    EXPECT_EQ(comm32::TakePortLock(device, false, &holder), comm32::TLockOutcome::NotWritten);
    ExpectOnlyTheLock(false);
}

TEST(PortOwnerText, NamesTheHolder) {
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    const QByteArray serviceV2 = "0::/system.slice/system-lm3\\x2dhart\\x2dlogger.slice/"
                                 "lm3-hart-logger@ttyUSB0.service\n";
    const QByteArray serviceV1 =
        "12:pids:/system.slice/system-lm3\\x2dhart\\x2dlogger.slice/"
        "lm3-hart-logger@ttyUSB1.service\n"
        "4:memory:/system.slice/system-lm3\\x2dhart\\x2dlogger.slice/"
        "lm3-hart-logger@ttyUSB1.service\n"
        "1:name=systemd:/system.slice/system-lm3\\x2dhart\\x2dlogger.slice/"
        "lm3-hart-logger@ttyUSB1.service\n"
        "0::/\n";
    const QByteArray escaped = "0::/system.slice/system-lm3\\x2dhart\\x2dlogger.slice/"
                               "lm3-hart-logger@serial-by\\x2did.service\n";
    const QByteArray desktop = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                               "app-hartpanel-1234.scope\n";
    const struct {
        const char* name;
        comm32::TProcessFacts facts;
        QString text;
    } cases[] = {
        {"the service",
         {321, "hartlogger\n", serviceV2},
         "Порт /dev/ttyUSB0 занят службой lm3-hart-logger@ttyUSB0 (процесс 321). Чтобы открыть "
         "его здесь, остановите службу: sudo systemctl stop lm3-hart-logger@ttyUSB0"},
        {"the service, cgroup v1",
         {322, "hartlogger\n", serviceV1},
         "Порт /dev/ttyUSB0 занят службой lm3-hart-logger@ttyUSB1 (процесс 322). Чтобы открыть "
         "его здесь, остановите службу: sudo systemctl stop lm3-hart-logger@ttyUSB1"},
        // The shell would eat the backslash of a systemd escape: the command quotes the name.
        {"the service, escaped instance",
         {323, "hartlogger\n", escaped},
         "Порт /dev/ttyUSB0 занят службой lm3-hart-logger@serial-by\\x2did (процесс 323). Чтобы "
         "открыть его здесь, остановите службу: sudo systemctl stop "
         "'lm3-hart-logger@serial-by\\x2did'"},
        {"the logger run by hand",
         {324, "hartlogger\n", desktop},
         "Порт /dev/ttyUSB0 занят процессом 324 (hartlogger)."},
        {"hartpanel",
         {4321, "hartpanel\n", desktop},
         "Порт /dev/ttyUSB0 занят программой hartpanel (процесс 4321). Закройте её или выберите "
         "другой порт."},
        {"another program in the service's group is not the service",
         {99, "sh\n", serviceV2},
         "Порт /dev/ttyUSB0 занят процессом 99 (sh)."},
        {"another program",
         {555, "minicom\n", "0::/\n"},
         "Порт /dev/ttyUSB0 занят процессом 555 (minicom)."},
        {"name unknown", {556, "", ""}, "Порт /dev/ttyUSB0 занят процессом 556."},
        {"no holder", {0, "hartpanel\n", ""}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comm32::PortOwnerText(dev, c.facts), c.text) << c.name;
}

TEST(PortOwnerText, ServiceOfTheControlGroups) {
    const struct {
        const char* cgroup;
        const char* unit;
    } cases[] = {
        {"0::/system.slice/lm3-hart-logger@ttyS0.service\n", "lm3-hart-logger@ttyS0"},
        {"0::/system.slice/lm3-hart-logger@ttyS0.service/worker\n", "lm3-hart-logger@ttyS0"},
        {"0::/system.slice/lm3-hart-logger.service\n", ""},
        {"0::/system.slice/other-lm3-hart-logger@ttyS0.service\n", ""},
        {"0::/system.slice/lm3-hart-logger@ttyS0.scope\n", ""},
        {"0::/\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comm32::LoggerServiceOf(c.cgroup), QString::fromUtf8(c.unit)) << c.cgroup;
}

// The component over real pseudo-terminals and a lock folder of the test's own.
class PortOwnerOpen : public testing::Test {
protected:
    QTemporaryDir folder;
    PtyPeer peer;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        comm32::SetLockFolder(folder.path());
    }
    void TearDown() override { comm32::SetLockFolder(QString()); }

    QString LockPath() const { return folder.filePath(comm32::LockFileName(peer.SlavePath())); }
    QStringList OpenErrorLines(TComm32& comm) {
        comm.SetCommPort(peer.SlavePath());
        comm.SetBaudRate(1200);
        comm.SetBits(8);
        return OpenError(comm).split(QLatin1Char('\n'));
    }
};

TEST_F(PortOwnerOpen, LockFileWhileOpen) {
    TComm32 comm;
    OpenOn(comm, peer, 30);
    EXPECT_EQ(ReadAll(LockPath()), comm32::LockFileText(::getpid()));
    comm.ClosePort();
    EXPECT_FALSE(QFile::exists(LockPath()));
}

// Opened through a link (/dev/serial/by-id/… for a USB adapter) that is gone when the port
// closes, as when the adapter is pulled out: the lock of the device still goes.
TEST_F(PortOwnerOpen, LockGoesAlsoWhenTheLinkIsGone) {
    const QString link = folder.filePath(QStringLiteral("by-id-adapter"));
    ASSERT_TRUE(QFile::link(peer.SlavePath(), link));
    TComm32 comm;
    comm.SetCommPort(link);
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    ASSERT_NO_THROW(comm.OpenPort());
    ASSERT_EQ(ReadAll(LockPath()), comm32::LockFileText(::getpid()));
    ASSERT_TRUE(QFile::remove(link));
    comm.ClosePort();
    EXPECT_FALSE(QFile::exists(LockPath()));
}

TEST_F(PortOwnerOpen, SecondComponentNamesTheHolder) {
    TComm32 first;
    OpenOn(first, peer, 30);
    TComm32 second;
    const QStringList lines = OpenErrorLines(second);
    ASSERT_EQ(lines.size(), 3) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Ошибка открытия порта"));
    EXPECT_TRUE(lines[1].startsWith(peer.SlavePath() + QStringLiteral(": ")));
    EXPECT_EQ(lines[2], QStringLiteral("Порт %1 занят процессом %2 (%3).")
                            .arg(peer.SlavePath())
                            .arg(::getpid())
                            .arg(OwnComm()));
    EXPECT_FALSE(second.IsOpen());
    // The refused component leaves the holder's lock alone.
    EXPECT_EQ(ReadAll(LockPath()), comm32::LockFileText(::getpid()));
}

// The exclusive mode refuses everyone but root: the refused user reads the holder's lock file
// and its /proc files, which other users may read. As root, the refused opening is made by a
// child process that has become nobody.
TEST_F(PortOwnerOpen, ExclusiveModeRefusalNamesTheHolderToAnotherUser) {
    TComm32 holder;
    OpenOn(holder, peer, 30);
    const QString expected = QStringLiteral("Порт %1 занят процессом %2 (%3).")
                                 .arg(peer.SlavePath())
                                 .arg(::getpid())
                                 .arg(OwnComm());
    if (::geteuid() != 0) {
        TComm32 second;
        const QStringList lines = OpenErrorLines(second);
        ASSERT_EQ(lines.size(), 3) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines[1], peer.SlavePath() + QStringLiteral(": устройство занято (EBUSY)"));
        EXPECT_EQ(lines[2], expected);
        return;
    }
    // The device and the lock folder as a serial adapter and /run/lock let other users at them.
    ASSERT_EQ(::chmod(QFile::encodeName(peer.SlavePath()).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(126);
        TComm32 second;
        second.SetCommPort(peer.SlavePath());
        second.SetBaudRate(1200);
        second.SetBits(8);
        const QByteArray message = OpenError(second).toUtf8();
        const bool written = ::write(pipeFds[1], message.constData(), message.size()) ==
                             static_cast<ssize_t>(message.size());
        _exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    QByteArray message;
    char buffer[1024];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QStringList lines = QString::fromUtf8(message).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << message.toStdString();
    EXPECT_EQ(lines[1], peer.SlavePath() + QStringLiteral(": устройство занято (EBUSY)"));
    EXPECT_EQ(lines[2], expected);
}

// Without a lock file the busy port's message stays as it always was: two lines.
TEST_F(PortOwnerOpen, HolderWithoutLockKeepsTheMessage) {
    comm32::SetLockFolder(folder.filePath(QStringLiteral("missing")));
    TComm32 first;
    OpenOn(first, peer, 30);
    TComm32 second;
    const QStringList lines = OpenErrorLines(second);
    EXPECT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
}

// A program that keeps the port by its lock file only: the device opens, but the port is busy,
// and the holder is named as /proc names it.
TEST_F(PortOwnerOpen, LockOfAnotherLiveProgramRefusesThePort) {
    const struct {
        const char* comm;
        const char* line;
    } cases[] = {
        {"hartpanel", "Порт %1 занят программой hartpanel (процесс %2). Закройте её или "
                      "выберите другой порт."},
        // Not run by the service manager: named as any other program.
        {"hartlogger", "Порт %1 занят процессом %2 (hartlogger)."},
        {"minicom", "Порт %1 занят процессом %2 (minicom)."},
    };
    for (const auto& c : cases) {
        NamedProcess holder(c.comm);
        ASSERT_GT(holder.Pid(), 0);
        WriteFile(LockPath(), comm32::LockFileText(holder.Pid()));
        TComm32 comm;
        const QStringList lines = OpenErrorLines(comm);
        ASSERT_EQ(lines.size(), 3) << c.comm << ": " << lines.join(" | ").toStdString();
        EXPECT_EQ(lines[1], peer.SlavePath() + QStringLiteral(": устройство занято (EBUSY)"));
        EXPECT_EQ(lines[2], QString::fromUtf8(c.line).arg(peer.SlavePath()).arg(holder.Pid()));
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(ReadAll(LockPath()), comm32::LockFileText(holder.Pid())) << c.comm;
    }
}

// A lock left by a program that has ended does not keep the port: it is replaced.
TEST_F(PortOwnerOpen, LeftOverLockIsReplaced) {
    WriteFile(LockPath(), comm32::LockFileText(DeadPid()));
    TComm32 comm;
    OpenOn(comm, peer, 30);
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(ReadAll(LockPath()), comm32::LockFileText(::getpid()));
}

} // namespace
