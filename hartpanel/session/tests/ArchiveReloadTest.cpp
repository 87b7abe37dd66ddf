// Today's archive comes back at start: the rows are those of the run before (lines written
// with quoted fields and plainly alike), the chart has their points, unreadable lines are
// counted in a warning, and the next close writes none of them again.
#include "Cp1251.h"
#include "GraphicControl.h"
#include "MainWindowUi.h"
#include "RestartFixture.h"

#include <QAction>

namespace {

class ArchiveReload : public RestartFixture {};

TEST_F(ArchiveReload, RowsComeBackAndAreNotWrittenTwice) {
    TScriptedDialogs dialogs;
    // First run: two readings, the first one commented with a ";" (a quoted field), a failed
    // one (the analyser silent).
    QStringList before;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  Ui(w).tsView()->setCurrentIndex(1);
                  Ui(w).actRefresh()->trigger();
                  Ui(w).actRefresh()->trigger();
                  sim->Control("fault 0A1B2C silent");
                  Ui(w).actRefresh()->trigger();
                  sim->Control("fault 0A1B2C none");
                  Ui(w).lvTable()->topLevelItem(0)->setSelected(true);
                  dialogs.Inputs = {"проба; \"вторая\""};
                  w.UpdateActions();
                  Ui(w).actComment()->trigger();
                  before = TableTexts(w);
                  w.close();
              }),
              0);
    ASSERT_EQ(before.size(), 3);
    ASSERT_TRUE(before[0].endsWith("|проба; \"вторая\"")) << before[0].toStdString();
    const QByteArray written = ReadAll(DayFile());
    ASSERT_TRUE(written.contains(cp1251::Encode(";\"проба; \"\"вторая\"\"\"\r\n")))
        << written.toStdString();

    // A line in the plain form of older files (its state text spreads over two fields) and
    // one that is no archive line.
    const QDate today = QDate::currentDate();
    const QString plain = QStringLiteral("%1;08:15:00;6,80;;24,5;11,00;Перегрузка; Сбой;старое")
                              .arg(today.toString("dd.MM.yyyy"));
    QByteArray file = written + cp1251::Encode(plain) + "\r\n" + "garbage line\r\n";
    ASSERT_TRUE(WriteFile(DayFile(), file));

    sim->Clear();
    QStringList after;
    int points = 0;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  after = TableTexts(w);
                  points = Ui(w).Chart()->PointCount();
                  WaitUntil([&] { return dialogs.Count("warning") > 0; }, 5000);
                  w.close();
              }),
              0);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after.mid(0, 3), before);
    const QString expectedPlain =
        QStringLiteral("%1|08:15:00|6,80||24,5|11,00|Перегрузка; Сбой|старое")
            .arg(today.toString("dd.MM.yyyy"));
    EXPECT_EQ(after[3], expectedPlain);
    // Points for the three readings with values.
    EXPECT_EQ(points, 3);
    ASSERT_EQ(dialogs.Count("warning"), 1);
    EXPECT_TRUE(dialogs.Shown.last().Text.contains("пропущено нечитаемых строк: 1"))
        << dialogs.Shown.last().Text.toStdString();
    // The close wrote nothing: the file is as the second run found it.
    EXPECT_EQ(ReadAll(DayFile()), file);
    EXPECT_EQ(PollCount(*sim), 0);
}

TEST_F(ArchiveReload, CommentAndDeletionOfReloadedRowsWriteNothing) {
    TScriptedDialogs dialogs;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  Ui(w).actRefresh()->trigger();
                  Ui(w).actRefresh()->trigger();
                  w.close();
              }),
              0);
    const QByteArray file = ReadAll(DayFile());
    ASSERT_EQ(file.count("\r\n"), 3);
    int rows = -1;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  Ui(w).tsView()->setCurrentIndex(1);
                  Ui(w).lvTable()->topLevelItem(1)->setSelected(true);
                  w.UpdateActions();
                  // Already in the archive: deleted without a question.
                  Ui(w).actTableDelete()->trigger();
                  rows = Ui(w).lvTable()->topLevelItemCount();
                  w.close();
              }),
              0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(dialogs.Count("question"), 0);
    EXPECT_EQ(ReadAll(DayFile()), file);
    EXPECT_EQ(QFileInfo(JournalFile()).size(), 0);
}

} // namespace
