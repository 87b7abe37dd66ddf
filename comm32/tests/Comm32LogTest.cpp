// The diagnostic log file shared by all components, and the debug output.
#include "Comm32.h"
#include "Comm32TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using namespace comm32test;

namespace {

// Compared as a whole line, so it must match the component's log text to the letter.
const char kInvalidPortLine[] =
    "The port is gone: hang-up, closed pseudo-terminal or unplugged adapter.";

// A file that cannot be opened reads as empty, so callers cannot tell a missing log from an empty
// one.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines of a CR LF file; fails the test on a line ended otherwise.
QList<QByteArray> CrLfLines(const QByteArray& content) {
    if (content.isEmpty())
        return {};
    EXPECT_TRUE(content.endsWith("\r\n"));
    // The content ends in a line feed, so the split leaves an empty piece at the end, which is
    // dropped: "a\r\nb\r\n" gives "a\r", "b\r" and "".
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        line.chop(1);
    }
    return lines;
}

// Position of the first line equal to the given text, or -1. Since -1 is below every index, an
// order check alone does not prove that its left line exists; presence has to be checked
// separately.
qsizetype IndexOf(const QList<QByteArray>& lines, const char* line) {
    return lines.indexOf(QByteArray(line));
}

// The tests make their components as locals, so these are destroyed before the recorder attached
// to them and before the terminal and folder they use.
class Comm32Log : public testing::Test {
protected:
    QTemporaryDir dir;
    PtyPeer peer;
    Recorder received;

    QString LogPath() const { return dir.filePath(QStringLiteral("comm.log")); }

    // One chunk in, then one block out. The block is sent only after the chunk has arrived, which
    // fixes the order of the reader's and writer's log lines. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void Exchange(TComm32& comm) {
        peer.Write("abc");
        ASSERT_TRUE(WaitFor([&] { return received.Bytes() >= 3; }, 2000));
        const uint8_t out[] = {'x', 'y', 'z'};
        ASSERT_TRUE(comm.SendData(out, sizeof out));
        ASSERT_EQ(peer.Read(3, 2000), QByteArray("xyz"));
    }
};

TEST_F(Comm32Log, NamedLogHoldsTheStepsInCrLfLines) {
    {
        // The inner scope closes the file, so its old content is on disk before the component
        // opens the same path.
        QFile old(LogPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("left from an earlier run\r\n");
    }
    TComm32 comm;
    received.Attach(comm);
    comm.SetCommsLogFileName(LogPath());
    EXPECT_EQ(comm.CommsLogFileName(), LogPath());
    OpenOn(comm, peer, 30);
    Exchange(comm);
    comm.ClosePort();

    const QList<QByteArray> lines = CrLfLines(ReadFile(LogPath()));
    EXPECT_EQ(IndexOf(lines, "left from an earlier run"), -1) << "opening truncates the log";
    for (const char* expected :
         {"Reader: waiting for data", "Reader: chunk received", "Writer: writing a block",
          "Closing the port", "Stopping the reader thread", "Reader thread ended",
          "Stopping the writer thread", "Writer thread ended"})
        EXPECT_GE(IndexOf(lines, expected), 0) << expected;
    // Close stops the reader before it turns to the writer.
    EXPECT_LT(IndexOf(lines, "Closing the port"), IndexOf(lines, "Stopping the reader thread"));
    EXPECT_LT(IndexOf(lines, "Stopping the reader thread"), IndexOf(lines, "Reader thread ended"));
    EXPECT_LT(IndexOf(lines, "Reader thread ended"), IndexOf(lines, "Stopping the writer thread"));
    // Holds because Exchange waits for the incoming bytes before it sends.
    EXPECT_LT(IndexOf(lines, "Reader: chunk received"), IndexOf(lines, "Writer: writing a block"));
    EXPECT_EQ(IndexOf(lines, "Time to Exit"), -1) << "goes to the debug output only";

    // The file is closed and stays as it was once the port is closed.
    const QByteArray content = ReadFile(LogPath());
    // Opening and closing a port under the cleared name must add nothing to the finished file.
    TComm32 quiet; // also clears the shared name
    OpenOn(quiet, peer, 30);
    quiet.ClosePort();
    EXPECT_EQ(ReadFile(LogPath()), content);
}

TEST_F(Comm32Log, NewComponentSwitchesTheSharedLogOff) {
    TComm32 comm;
    received.Attach(comm);
    comm.SetCommsLogFileName(LogPath());
    OpenOn(comm, peer, 30);
    Exchange(comm);
    // Counted while the port is still open: the second exchange and the closing would add lines if
    // the log were still on.
    const int linesBefore = CrLfLines(ReadFile(LogPath())).size();
    EXPECT_GT(linesBefore, 0);

    // Constructing the component is enough to switch the shared log off; this one never opens a
    // port.
    TComm32 other;
    EXPECT_TRUE(other.CommsLogFileName().isEmpty());
    EXPECT_EQ(comm.CommsLogFileName(), LogPath()) << "the component keeps its own name";
    Exchange(comm);
    comm.ClosePort();
    EXPECT_EQ(CrLfLines(ReadFile(LogPath())).size(), linesBefore);
}

TEST_F(Comm32Log, VanishedPortIsLogged) {
    TComm32 comm;
    received.Attach(comm);
    comm.SetCommsLogFileName(LogPath());
    OpenOn(comm, peer, 30);
    // Closing the master side hangs up the slave the component has open, as a vanished device
    // would.
    peer.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return received.hangups > 0; }, 2000));
    // The writer ends with the reader, without waiting for the owner to close the port.
    EXPECT_TRUE(
        WaitFor([&] { return ReadFile(LogPath()).contains("Writer thread ended\r\n"); }, 2000));
    comm.ClosePort();
    const QList<QByteArray> lines = CrLfLines(ReadFile(LogPath()));
    EXPECT_GE(IndexOf(lines, kInvalidPortLine), 0);
    EXPECT_LT(IndexOf(lines, kInvalidPortLine), IndexOf(lines, "Reader thread ended"));
    // The port is closed only after the writer's last line was seen in the file, so this order
    // shows that the writer ended by itself.
    EXPECT_LT(IndexOf(lines, "Writer thread ended"), IndexOf(lines, "Closing the port"));
}

TEST_F(Comm32Log, WithoutANameNothingIsWritten) {
    const QString previous = QDir::currentPath();
    // A log written under a relative name would land in the current folder, so that is moved to
    // the empty temporary one. The setting belongs to the whole process and is put back before the
    // check.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        TComm32 comm;
        received.Attach(comm);
        OpenOn(comm, peer, 30);
        Exchange(comm);
        comm.ClosePort();
    }
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The troubleshooting switch: HART_SERIAL_LOG names the log of every component made while it
// is set, without a word from the program.
TEST_F(Comm32Log, EnvironmentVariableTurnsTheLogOn) {
    // The variable is set only around the constructor. That the name is still there afterwards
    // shows it was taken at construction and not looked up later.
    ASSERT_EQ(setenv("HART_SERIAL_LOG", QFile::encodeName(LogPath()).constData(), 1), 0);
    TComm32 comm;
    unsetenv("HART_SERIAL_LOG");
    EXPECT_EQ(comm.CommsLogFileName(), LogPath());
    received.Attach(comm);
    OpenOn(comm, peer, 30);
    Exchange(comm);
    comm.ClosePort();

    const QList<QByteArray> lines = CrLfLines(ReadFile(LogPath()));
    for (const char* expected : {"Reader: chunk received", "Writer: writing a block",
                                 "Closing the port", "Writer thread ended"})
        EXPECT_GE(IndexOf(lines, expected), 0) << expected;

    // Made after the variable is gone: silent again.
    const QByteArray content = ReadFile(LogPath());
    TComm32 quiet;
    EXPECT_TRUE(quiet.CommsLogFileName().isEmpty());
    OpenOn(quiet, peer, 30);
    quiet.ClosePort();
    EXPECT_EQ(ReadFile(LogPath()), content);
}

// Debug output goes through the "hart.comm" category.
struct DebugCapture {
    // Qt takes a plain function as message handler, so the captured state is static. The mutex is
    // needed because the workers may log from their own threads.
    static inline std::mutex mutex;
    static inline QStringList messages;
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        std::lock_guard lock(mutex);
        // The category goes in front, so one comparison checks both: "hart.comm:" followed by the
        // message.
        messages << QString::fromLatin1(context.category) + QLatin1Char(':') + message;
    }
};

TEST_F(Comm32Log, ReaderSaysItStoppedOnTheDebugOutput) {
    TComm32 comm;
    OpenOn(comm, peer, 30);
    RunFor(20);
    DebugCapture::messages.clear();
    // Installed only around ClosePort, so the messages of opening and running stay out of the
    // list.
    const QtMessageHandler previous = qInstallMessageHandler(DebugCapture::Handler);
    comm.ClosePort();
    qInstallMessageHandler(previous);
    std::lock_guard lock(DebugCapture::mutex);
    // The whole list is compared: any further message while closing, from any category, fails the
    // test.
    EXPECT_EQ(DebugCapture::messages,
              QStringList{QStringLiteral("hart.comm:Reader: stopped by the owner")});
}

} // namespace
