// Writes asked first and recorded, against the analyser simulator: the question lists each
// changed setting with its value before and after, "Отмена" sends nothing, "Записать" sends and
// records every write with its outcome, a refusal is recorded as one, another master's change
// is recorded once per appearance of the device's "configuration changed" bit; the
// configuration saved, compared and restored.
#include "ChangeLog.h"
#include "LoginName.h"
#include "OtherMasterRecorder.h"
#include "PagesFixture.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using changes::TOutcome;

// AnswerTimeLimit bounds the wait for one answer, so tests with a silent analyser spend 300 ms on
// each attempt.
TDataManagerOptions SimPort(lmsim::SimProcess& sim) {
    TDataManagerOptions options;
    options.AnswerTimeLimit = 300;
    options.SendPause = 5;
    options.OpenPause = 5;
    // Every port number leads to the simulator's one line. The lambda holds a reference, so the
    // simulator must outlive the engine that gets these options.
    options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
    return options;
}

// The serials must match the book in TPagesFixture: 0A1B2C is device 1 (kDevice310) and 0A1B2D is
// device 0 (kDevice320). With other serials the polls would go unanswered.
lmsim::SimConfig TwoAnalysers() {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
    return config;
}

// lmsim's "state" reply as items.
std::map<std::string, std::string> State(lmsim::SimProcess& sim, const std::string& serial) {
    std::map<std::string, std::string> items;
    std::istringstream words(sim.Control("state " + serial));
    std::string word;
    // Splits at blanks, then at the first '=': "damping=2" becomes items["damping"] = "2", and a
    // word without '=' is skipped. Callers index the result with [], so an absent key gives an
    // empty string and the comparison fails instead of throwing.
    while (words >> word)
        if (const auto equals = word.find('='); equals != std::string::npos)
            items[word.substr(0, equals)] = word.substr(equals + 1);
    return items;
}

class PagesChangesTest : public ::testing::Test {
protected:
    // The simulator has to be running before SimPort hands its path to the engine; the order of
    // the members below ensures that.
    PagesChangesTest() : sim(TwoAnalysers()), f(SimPort(sim)) {}

    // The settings page read from the ЛМ-310, so the values before are known.
    void ReadSettings() {
        // Select leaves the page without values from the device; the refresh click runs the whole
        // read sequence and returns when it has ended, so the fields can be checked right after
        // it.
        f.Select(kDevice310);
        f.Pages->btSettingsRefreshClick();
        ASSERT_EQ(f.S().edAverage->text().toStdString(), "2");
        ASSERT_EQ(f.S().cbGradAllow->currentIndex(), 0);
        // Forgets the requests of the read, so that what sim.Requests() holds later comes from the
        // write under test.
        sim.Clear();
    }
    // Two fields changed: damping and the calibration permission.
    void ChangeTwoFields() {
        // This changes the widgets alone; nothing reaches the analyser until btSettingsApplyClick.
        f.S().edAverage->setText("7");
        f.S().cbGradAllow->setCurrentIndex(1);
    }
    // Reads the device's change record back from disk, so the tests check what was really stored.
    // A device with no record yet must read as success with no lines, which the checks for an
    // empty record rely on. EXPECT is used because ASSERT cannot return from a function that has a
    // result.
    std::vector<changes::TChangeRecord> Record(int device = kDevice310) {
        changes::TChangeLines lines;
        QString error;
        EXPECT_TRUE(changes::Read(f.Files.path(), device, {}, {}, &lines, &error))
            << error.toStdString();
        EXPECT_EQ(lines.Unreadable, 0);
        return lines.Records;
    }

    // Order matters: f's engine refers to sim, so sim is built first and destroyed last.
    lmsim::SimProcess sim;
    TPagesFixture f;
    TScriptedDialogs dialogs;
};

// The text expected after ReadSettings and ChangeTwoFields: the values before are those just read
// (2 and index 0), and settings left alone are not listed.
const QString kQuestion = QStringLiteral("Записать в прибор 1 (ЛМ-310, 0A1B2C):\n"
                                         "Усреднение, с: 2 → 7\n"
                                         "Выполнение градуировки: Запрещено → Разрешено");

TEST_F(PagesChangesTest, CancelSendsNothingAndRecordsNothing) {
    ReadSettings();
    ChangeTwoFields();
    dialogs.ConfirmAnswers = {false};
    f.Pages->btSettingsApplyClick();
    ASSERT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_EQ(dialogs.Confirms[0].Text.toStdString(), kQuestion.toStdString());
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(State(sim, "0A1B2C")["damping"], "2");
    EXPECT_EQ(State(sim, "0A1B2C")["cal"], "0");
    // A cancelled write must not leave even an empty record file behind.
    EXPECT_FALSE(QFile::exists(changes::FileName(f.Files.path(), kDevice310)));
    EXPECT_TRUE(f.S().lbWriteReport->isHidden());
}

TEST_F(PagesChangesTest, WriteSendsBothAndRecordsTwoLines) {
    ReadSettings();
    ChangeTwoFields();
    dialogs.ConfirmAnswers = {true};
    f.Pages->btSettingsApplyClick();
    ASSERT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_EQ(dialogs.Confirms[0].Text.toStdString(), kQuestion.toStdString());
    // One request for each changed setting: the unchanged ones are not sent, and nothing is read
    // back afterwards.
    EXPECT_EQ(sim.Requests().size(), 2u);
    EXPECT_EQ(State(sim, "0A1B2C")["damping"], "7");
    EXPECT_EQ(State(sim, "0A1B2C")["cal"], "1");
    const auto record = Record();
    ASSERT_EQ(record.size(), 2u);
    const struct {
        const char* Setting;
        const char* Before;
        const char* Sent;
    } expected[] = {{"Усреднение, с", "2", "7"},
                    {"Выполнение градуировки", "Запрещено", "Разрешено"}};
    // Lines stand in the order of the question, damping first. The size check above keeps the
    // indexes in range.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(record[i].Setting, expected[i].Setting);
        EXPECT_EQ(record[i].Before, expected[i].Before);
        EXPECT_EQ(record[i].Sent, expected[i].Sent);
        EXPECT_EQ(record[i].Outcome, TOutcome::Answered);
        EXPECT_EQ(record[i].Device, kDevice310);
        EXPECT_EQ(record[i].Serial, "0A1B2C");
        EXPECT_EQ(record[i].User, appfiles::LoginName());
    }
    // All went well: the page says so, no box.
    EXPECT_TRUE(dialogs.Shown.isEmpty());
    EXPECT_FALSE(f.S().lbWriteReport->isHidden());
    EXPECT_EQ(f.S().lbWriteReport->text(),
              "Записано: Усреднение, с = 7; Выполнение градуировки = Разрешено.");
    // Applying again has nothing to write: no question, nothing sent, nothing recorded.
    sim.Clear();
    // The answered writes have become the known values, so 7 is now compared with 7 and no
    // difference is left. Confirms keeps adding up over the test, so a size of 1 means that no
    // second question was asked.
    f.Pages->btSettingsApplyClick();
    EXPECT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(Record().size(), 2u);
}

TEST_F(PagesChangesTest, RefusalAndSilenceAreRecordedAsSuch) {
    ReadSettings();
    ChangeTwoFields();
    // Damping refused with response code 7; the calibration write answered.
    ASSERT_EQ(sim.Control("fault 0A1B2C command 34 status 7 0"), "ok");
    dialogs.ConfirmAnswers = {true};
    f.Pages->btSettingsApplyClick();
    const auto record = Record();
    ASSERT_EQ(record.size(), 2u);
    // A refusal does not stop the sequence: the calibration write after it still goes out and is
    // answered.
    EXPECT_EQ(record[0].Outcome, TOutcome::Refused);
    EXPECT_TRUE(record[0].Reply.contains("код 7")) << record[0].Reply.toStdString();
    EXPECT_EQ(record[1].Outcome, TOutcome::Answered);
    // Not all went well: a box says what was refused.
    ASSERT_EQ(dialogs.Count("warning"), 1);
    EXPECT_TRUE(dialogs.Shown.back().Text.contains("Не записано: Усреднение, с = 7: отказ прибора"))
        << dialogs.Shown.back().Text.toStdString();
    EXPECT_TRUE(
        f.S().lbWriteReport->text().startsWith("Записано: Выполнение градуировки = Разрешено."));

    // A silent analyser: the write is recorded as unanswered.
    ASSERT_EQ(sim.Control("fault 0A1B2C silent"), "ok");
    // Damping was refused, so 9 still differs from the device's value, while the calibration
    // permission is already written. One setting is sent, which makes the third line of the
    // record.
    f.S().edAverage->setText("9");
    dialogs.ConfirmAnswers = {true};
    f.Pages->btSettingsApplyClick();
    const auto after = Record();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].Setting, "Усреднение, с");
    EXPECT_EQ(after[2].Sent, "9");
    EXPECT_EQ(after[2].Outcome, TOutcome::NoAnswer);
}

TEST_F(PagesChangesTest, NotReadValuesAreSaidSo) {
    f.Select(kDevice310); // nothing read yet
    // With no value read there is nothing to compare with, so the entered 5 counts as a change;
    // the untouched fields are still left out.
    f.S().edAverage->setText("5");
    dialogs.ConfirmAnswers = {true};
    f.Pages->btSettingsApplyClick();
    ASSERT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_EQ(dialogs.Confirms[0].Text,
              "Записать в прибор 1 (ЛМ-310, 0A1B2C):\nУсреднение, с: не прочитано → 5");
    const auto record = Record();
    ASSERT_EQ(record.size(), 1u);
    // The words "не прочитано" belong to the question; the record keeps an unknown value before as
    // an empty string.
    EXPECT_EQ(record[0].Before, "");
}

TEST_F(PagesChangesTest, AnotherMastersChangeIsRecordedOncePerAppearance) {
    changes::TOtherMasterRecorder recorder(f.Book, f.Files.path(), {});
    f.DataManager->AddObserver(&recorder);
    // Command 3 with a single attempt. The recorder learns of the bit from the status in these
    // answers, so a change in the simulator goes unnoticed until the next poll.
    const auto poll = [&] { return f.DataManager->Request(3, kDevice310, nullptr, 0, 1); };
    ASSERT_TRUE(poll());
    EXPECT_TRUE(Record().empty());
    ASSERT_EQ(sim.Control("set 0A1B2C cfgchanged 1"), "ok");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(poll());
    auto record = Record();
    // The line is written when the bit goes from clear to set. Over the whole test the polls see
    // 0, 1, 1, 1, 0, 1, 1, which makes two lines.
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].Outcome, TOutcome::OtherMaster);
    EXPECT_EQ(record[0].Setting, "Конфигурация");
    EXPECT_EQ(record[0].Serial, "0A1B2C");
    // The bit clears and appears again: a second line.
    ASSERT_EQ(sim.Control("set 0A1B2C cfgchanged 0"), "ok");
    // This poll is needed: without an answer that shows the bit clear, the next set bit would look
    // like the same appearance.
    ASSERT_TRUE(poll());
    ASSERT_EQ(sim.Control("set 0A1B2C cfgchanged 1"), "ok");
    ASSERT_TRUE(poll());
    ASSERT_TRUE(poll());
    EXPECT_EQ(Record().size(), 2u);
    EXPECT_TRUE(Record(kDevice320).empty());
    // The recorder is a local and is destroyed before the engine, which must not keep a pointer to
    // it.
    f.DataManager->RemoveObserver(&recorder);
}

TEST_F(PagesChangesTest, SaveCompareRestore) {
    f.Select(kDevice310);
    const QString file = QDir(f.Files.path()).filePath("ЛМ-310.ini");
    dialogs.SaveNames = {file};
    // No page was read before, so the values in the file come from reads that saving makes itself.
    ASSERT_TRUE(f.Pages->SaveConfiguration());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("Serial = 0A1B2C"));
    EXPECT_TRUE(text.contains("Damping = 2"));
    EXPECT_TRUE(text.contains("ParamKs = 0.98"));

    // Another master changes the damping.
    ASSERT_EQ(sim.Control("set 0A1B2C damping 4"), "ok");
    dialogs.OpenNames = {file};
    std::vector<changes::TConfigDifference> differences;
    ASSERT_TRUE(f.Pages->CompareConfiguration(&differences));
    QStringList differing;
    // The list also holds settings that are equal, so those marked as differing are picked out.
    for (const auto& d : differences)
        if (d.Differs)
            differing << d.Name + ": " + d.Saved + " / " + d.Now;
    EXPECT_EQ(differing, QStringList{"Усреднение, с: 2 / 4"});
    ASSERT_EQ(dialogs.Count("warning"), 1);
    EXPECT_TRUE(dialogs.Shown.back().Text.contains("≠ Усреднение, с: в файле 2, в приборе 4"));

    // Restored: the damping back, through the question, recorded.
    dialogs.OpenNames = {file};
    dialogs.ConfirmAnswers = {true};
    ASSERT_TRUE(f.Pages->RestoreConfiguration());
    ASSERT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_EQ(dialogs.Confirms.back().Text.toStdString(),
              "Записать в прибор 1 (ЛМ-310, 0A1B2C):\nУсреднение, с: 4 → 2");
    EXPECT_EQ(State(sim, "0A1B2C")["damping"], "2");
    const auto record = Record();
    // Restoring writes only what differs, here damping 4 → 2. The change made through the
    // simulator has no line, because no TOtherMasterRecorder is attached in this test.
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].Setting, "Усреднение, с");
    EXPECT_EQ(record[0].Outcome, TOutcome::Answered);
}

TEST_F(PagesChangesTest, RestoreRefusesAnotherKindAndWarnsOfAnotherSerial) {
    f.Select(kDevice310);
    const QString file = QDir(f.Files.path()).filePath("saved.ini");
    dialogs.SaveNames = {file};
    ASSERT_TRUE(f.Pages->SaveConfiguration());

    // Another kind: refused, nothing written.
    f.Select(kDevice320);
    sim.Clear();
    dialogs.OpenNames = {file};
    EXPECT_FALSE(f.Pages->RestoreConfiguration());
    EXPECT_EQ(dialogs.Shown.back().Kind, "error");
    // The kind is checked from the file before any exchange, so not even a read goes out.
    EXPECT_TRUE(sim.Requests().empty());

    // Same kind, another serial: a warning, then the usual question.
    f.Select(kDevice310);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    in.close();
    text.replace("Serial = 0A1B2C", "Serial = 0C0C0C");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
    // Closing puts the edited text on disk before RestoreConfiguration opens the file by name.
    out.close();
    // Empties the list so that the indexes below count from this restore: 0 is the file dialog, 1
    // the warning. More boxes may follow, hence the check for at least two.
    dialogs.Shown.clear();
    dialogs.OpenNames = {file};
    f.Pages->RestoreConfiguration();
    ASSERT_GE(dialogs.Shown.size(), 2);
    EXPECT_EQ(dialogs.Shown[0].Kind, "open");
    EXPECT_EQ(dialogs.Shown[1].Kind, "warning");
    EXPECT_TRUE(dialogs.Shown[1].Text.contains("0C0C0C"));
}

TEST_F(PagesChangesTest, DamagedFileNamesTheLine) {
    f.Select(kDevice310);
    const QString file = QDir(f.Files.path()).filePath("bad.ini");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Прибор]\nKind = ЛМ-310\nSerial = 0A1B2C\n[Настройки]\nDamping = много\n");
    out.close();
    // Compare and restore must both reject the file while parsing it, before anything is sent.
    for (bool restore : {false, true}) {
        sim.Clear();
        dialogs.OpenNames = {file};
        EXPECT_FALSE(restore ? f.Pages->RestoreConfiguration() : f.Pages->CompareConfiguration());
        ASSERT_EQ(dialogs.Shown.back().Kind, "error");
        EXPECT_TRUE(dialogs.Shown.back().Text.contains("строка 5")) << restore;
        EXPECT_TRUE(sim.Requests().empty());
    }
}

} // namespace

namespace {

// A record that cannot be appended (its folder is a file here) is said in a box; the write
// itself has gone out.
TEST_F(PagesChangesTest, FailedRecordIsReported) {
    // With a plain file under the folder's name, no record file can be created inside it.
    QFile blocker(changes::Folder(f.Files.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.Select(kDevice310);
    f.S().edAverage->setText("6");
    // No answer is scripted here, so the test relies on the question being confirmed by default.
    f.Pages->btSettingsApplyClick();
    EXPECT_EQ(State(sim, "0A1B2C")["damping"], "6");
    ASSERT_EQ(dialogs.Count("error"), 1);
    EXPECT_TRUE(dialogs.Shown.back().Text.startsWith("Журнал изменений прибора 1 не записан"))
        << dialogs.Shown.back().Text.toStdString();
}

} // namespace
