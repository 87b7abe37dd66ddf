// The program's folder on a small file system that fills up: readings taken while the journal
// cannot be written are kept, the status bar says they are not kept safely, and once the disk
// has room again the next journal append writes them all (the status bar says so); a kill
// then loses none of them. Needs a tmpfs mount (skipped with a message where not allowed).
#include "LinkStatusBar.h"
#include "MainWindowUi.h"
#include "RestartFixture.h"

#include <QLabel>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills the file system of the folder: a file written until the disk refuses.
void Fill(const QString& fileName) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT, 0600);
    const QByteArray chunk(4096, 'x');
    while (fd >= 0 && ::write(fd, chunk.constData(), chunk.size()) > 0) {
    }
    while (fd >= 0 && ::write(fd, chunk.constData(), 1) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

class JournalFullDisk : public RestartFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        if (::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0,
                    "size=512k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                         << "): the full-disk case is not run";
        mounted = true;
        // The first program runs in a child process, forked before any Qt object or thread.
        Prepare();
    }
    void TearDown() override {
        sim.reset();
        if (mounted)
            ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    }
    bool mounted = false;
};

// Exit codes of the child that say which step failed.
enum : int { kNotWarned = 5, kStillWarned = 6, kLost = 7, kEnded = 8 };

TEST_F(JournalFullDisk, ReadingsOfAFullPeriodAreJournalledOnceThereIsRoom) {
    const QString filler = folder.filePath("filler");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        TScriptedDialogs dialogs;
        Run([&](TfmMain& w) {
            // Full from the start: a file system that is full still takes bytes into a page a
            // file already has, so the journal has none yet.
            Fill(filler);
            Ui(w).actRefresh()->trigger(); // the disk is full: held
            Ui(w).actRefresh()->trigger();
            QCoreApplication::processEvents();
            if (!w.LinkBar()->lbReadings->isVisibleTo(&w) ||
                w.LinkBar()->lbReadings->text() != "Показания не сохраняются надёжно")
                ::_exit(kNotWarned);
            if (ReadAll(JournalFile()).count("R;") != 0)
                ::_exit(kLost);
            QFile::remove(filler);
            Ui(w).actRefresh()->trigger(); // written with the two held before it
            if (w.LinkBar()->lbReadings->isVisibleTo(&w))
                ::_exit(kStillWarned);
            if (ReadAll(JournalFile()).count("R;") == 3)
                ::raise(SIGKILL);
            ::_exit(kLost);
        });
        ::_exit(kEnded);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    const QByteArray journal = ReadAll(JournalFile());
    EXPECT_EQ(journal.count("R;"), 3) << journal.toStdString();
    EXPECT_FALSE(QFile::exists(DayFile()));

    // The next start brings all three into the archive, each once.
    TestApp();
    QLoggingCategory::setFilterRules("hart.*=false");
    TScriptedDialogs dialogs;
    ASSERT_EQ(Run([&](TfmMain& w) { w.close(); }), 0);
    const QByteArray day = ReadAll(DayFile());
    EXPECT_EQ(day.count("\r\n"), 4) << day.toStdString(); // the header and three readings
    EXPECT_EQ(QFileInfo(JournalFile()).size(), 0);
}

} // namespace
