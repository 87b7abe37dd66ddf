// Nothing is lost to a kill: a program killed with SIGKILL after three polls and a comment
// leaves its readings in the journal; the next start writes them into the archive once, with
// the comment, shows them, and empties the journal. A journal line cut off mid-write is
// skipped.
#include "Cp1251.h"
#include "Journal.h"
#include "MainWindowUi.h"
#include "RestartFixture.h"

#include <QAction>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class JournalKill : public RestartFixture {
protected:
    // The first program runs in a child process of this test (forked before this process has
    // any Qt object or thread), which kills itself.
    void SetUp() override { Prepare(); }
};

TEST_F(JournalKill, ReadingsReachTheArchiveOnceWithTheComment) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        TScriptedDialogs dialogs;
        Run([&](TfmMain& w) {
            for (int i = 0; i < 3; ++i)
                Ui(w).actRefresh()->trigger();
            Ui(w).tsView()->setCurrentIndex(1);
            Ui(w).lvTable()->topLevelItem(1)->setSelected(true);
            dialogs.Inputs = {"после калибровки"};
            w.UpdateActions();
            Ui(w).actComment()->trigger();
            if (Ui(w).lvTable()->topLevelItemCount() == 3)
                ::raise(SIGKILL);
            ::_exit(3);
        });
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // Killed before any archive write: the readings are only in the journal.
    EXPECT_FALSE(QFile::exists(DayFile()));
    EXPECT_EQ(ReadAll(JournalFile()).count("\r\n"), 4);

    TestApp();
    QLoggingCategory::setFilterRules("hart.*=false");
    TScriptedDialogs dialogs;
    sim->Clear();
    QStringList rows;
    QByteArray atStart;
    qint64 journalAtStart = -1;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  rows = TableTexts(w);
                  atStart = ReadAll(DayFile());
                  journalAtStart = QFileInfo(JournalFile()).size();
                  w.close();
              }),
              0);
    // Written at start, before the window showed; the journal emptied.
    EXPECT_EQ(atStart.count("\r\n"), 4) << atStart.toStdString();
    EXPECT_EQ(journalAtStart, 0);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].endsWith("|после калибровки")) << rows[1].toStdString();
    EXPECT_TRUE(rows[0].contains("|7,25|")) << rows[0].toStdString();
    // The close wrote nothing more: each reading once, the comment with its reading.
    const QByteArray file = ReadAll(DayFile());
    EXPECT_EQ(file, atStart);
    const QList<QByteArray> lines = file.split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[2].endsWith(cp1251::Encode(";после калибровки\r")));
    EXPECT_EQ(file.count(cp1251::Encode("после калибровки")), 1);
    EXPECT_EQ(dialogs.Count("warning"), 0);
    EXPECT_EQ(PollCount(*sim), 0);
}

TEST_F(JournalKill, LineCutOffMidWriteIsSkipped) {
    TestApp();
    QLoggingCategory::setFilterRules("hart.*=false");
    // Today's records, also when the test runs in the first minute after midnight.
    const QDateTime now =
        std::max(QDateTime::currentDateTime(), QDateTime(QDate::currentDate(), QTime(0, 2)));
    journal::TRecord r;
    r.Device = 0;
    r.Value = 7.25;
    r.Temperature = 25;
    r.Current = 12.29;
    r.StateText = "Нет ошибок";
    QByteArray bytes;
    for (int i = 0; i < 3; ++i) {
        r.Time = now.addSecs(-60 + i * 10);
        r.Value = 7.0 + i / 10.0;
        bytes += journal::RecordLine(static_cast<uint64_t>(i + 1), r);
    }
    // The power went while the third line was being written.
    bytes.chop(journal::RecordLine(3, r).size() / 2);
    ASSERT_TRUE(WriteFile(JournalFile(), bytes));

    TScriptedDialogs dialogs;
    int rows = 0;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  rows = Ui(w).lvTable()->topLevelItemCount();
                  WaitUntil([&] { return dialogs.Count("warning") > 0; }, 5000);
                  w.close();
              }),
              0);
    EXPECT_EQ(rows, 2);
    const QByteArray file = ReadAll(DayFile());
    EXPECT_EQ(file.count("\r\n"), 3) << file.toStdString();
    EXPECT_TRUE(file.contains(";7,00;") && file.contains(";7,10;"));
    EXPECT_FALSE(file.contains(";7,20;"));
    ASSERT_EQ(dialogs.Count("warning"), 1);
    EXPECT_TRUE(dialogs.Shown.last().Text.contains(JournalFile()));
    EXPECT_EQ(QFileInfo(JournalFile()).size(), 0);
}

} // namespace
