// The address assignment dialog: storing and saving entries, the duplicate check, and the
// command 0 check against the simulator.
#include "ChangeLog.h"
#include "PagesFixture.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SimFixture.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SetAddrTest : public ::testing::Test {
protected:
    explicit SetAddrTest(std::vector<std::string> faults = {}, int timeLimit = 1000)
        : sim(Config(std::move(faults))), f(Options(sim, timeLimit)),
          form(f.Book, *f.DataManager, dir.filePath("devaddr.adr")) {
        form.OnApplied = [this] { ++applied; };
        form.OnHelp = [this](int kind) { help.push_back(kind); };
    }

    static lmsim::SimConfig Config(std::vector<std::string> faults) {
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:1A2B:1"};
        config.faults = std::move(faults);
        return config;
    }
    static TDataManagerOptions Options(lmsim::SimProcess& sim, int timeLimit) {
        TDataManagerOptions options;
        options.AnswerTimeLimit = timeLimit;
        options.SendPause = 5;
        options.OpenPause = 5;
        options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
        return options;
    }

    void Apply(int number, const QString& serial, int type = 0, const QString& comment = {}) {
        form.cbNum->setCurrentIndex(number);
        form.edSN->setText(serial);
        form.cbType->setCurrentIndex(type);
        form.edComment->setText(comment);
        ASSERT_TRUE(form.btOK->isEnabled()) << serial.toStdString();
        form.btOK->click();
    }

    QByteArray SavedFile() {
        QFile file(dir.filePath("devaddr.adr"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    lmsim::SimProcess sim;
    TPagesFixture f;
    TScriptedDialogs dialogs;
    TfmSetAddr form;
    int applied = 0;
    std::vector<int> help;
};

TEST_F(SetAddrTest, ControlsAndInitialState) {
    EXPECT_EQ(form.windowTitle(), "Установка адреса");
    EXPECT_EQ(form.size(), QSize(742, 278));
    EXPECT_EQ(form.cbNum->count(), 16);
    EXPECT_EQ(form.cbNum->itemText(15), "15");
    // Only listed numbers and kinds can be chosen: no entry without number or kind.
    EXPECT_FALSE(form.cbNum->isEditable());
    EXPECT_FALSE(form.cbType->isEditable());
    EXPECT_TRUE(form.edID->isReadOnly());
    EXPECT_EQ(form.btOK->text(), "Применить");
    // Number 0 is selected at creation and its entry shown.
    EXPECT_EQ(form.cbNum->currentIndex(), 0);
    EXPECT_EQ(form.edSN->text(), "0A1B2D");
    EXPECT_EQ(form.cbType->currentText(), "ЛМ-320");
    EXPECT_EQ(form.edID->text(), "3E010A1B2D");
    EXPECT_TRUE(form.btOK->isEnabled());
}

TEST_F(SetAddrTest, SerialKeyFilter) {
    const auto type = [this](Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(form.edSN, &press);
    };
    form.edSN->clear();
    type(Qt::Key_1, "1");
    type(Qt::Key_G, "g");
    type(Qt::Key_A, "a");
    type(Qt::Key_Minus, "-");
    type(Qt::Key_F, "F");
    type(Qt::Key_Period, ".");
    type(Qt::Key_Space, " ");
    EXPECT_EQ(form.edSN->text(), "1aF.");
    type(Qt::Key_Backspace, "\b");
    EXPECT_EQ(form.edSN->text(), "1aF");
}

TEST_F(SetAddrTest, ApplyEnabledByTheHexadecimalRule) {
    form.edSN->setText("123456789");
    EXPECT_FALSE(form.btOK->isEnabled());
    EXPECT_FALSE(form.actApply->isEnabled());
    form.edSN->setText("1234567");
    EXPECT_TRUE(form.btOK->isEnabled());
    form.edSN->setText("12.3");
    EXPECT_FALSE(form.btOK->isEnabled());
}

TEST_F(SetAddrTest, StoresSavesChecksAndRefusesDuplicates) {
    Apply(3, "1a2b", 0, "котёл");
    ASSERT_NE(f.Book.FindItem(3), nullptr);
    EXPECT_EQ(form.edID->text(), "3E01001A2B");
    EXPECT_EQ(applied, 1);
    // The analyser answered: its identity was shown, and no "did not answer" message.
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Title, "Ответ устройства");
    EXPECT_TRUE(dialogs.Shown[0].Text.endsWith("Идентификатор устройства: 001A2B"));
    EXPECT_EQ(sim.Requests().size(), 1u);
    const QByteArray saved = SavedFile();
    EXPECT_FALSE(saved.isEmpty());

    // Another number with the same serial number in other letters: refused, nothing stored.
    dialogs.Shown.clear();
    Apply(5, "1A2B");
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Kind, "error");
    EXPECT_EQ(dialogs.Shown[0].Text, "Серийный номер 1A2B уже назначен другому прибору");
    EXPECT_EQ(f.Book.FindItem(5), nullptr);
    EXPECT_EQ(SavedFile(), saved);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(form.btOK->isEnabled()); // restored after the refusal

    // The same number again with its own serial number: one entry, new comment.
    const int count = f.Book.Count();
    Apply(3, "1a2b", 1, "котёл 2");
    EXPECT_EQ(f.Book.Count(), count);
    EXPECT_EQ(f.Book.FindItem(3)->Comment, "котёл 2");
    EXPECT_EQ(f.Book.FindItem(3)->DeviceClass, TDevice_LM_320::Class());

    // 01A2B is another text although the same address.
    dialogs.Shown.clear();
    Apply(6, "01A2B");
    EXPECT_EQ(dialogs.Count("error"), 0);
    ASSERT_NE(f.Book.FindItem(6), nullptr);

    // The file holds the whole book and reads back as it is.
    TAddressManager loaded(f.Registry);
    loaded.LoadFromFile(dir.filePath("devaddr.adr"));
    ASSERT_EQ(loaded.Count(), f.Book.Count());
    for (int i = 0; i < loaded.Count(); ++i) {
        EXPECT_EQ(loaded.Items(i).DeviceNumber, f.Book.Items(i).DeviceNumber);
        EXPECT_EQ(loaded.Items(i).SerialNumber, f.Book.Items(i).SerialNumber);
        EXPECT_EQ(loaded.Items(i).Comment, f.Book.Items(i).Comment);
        EXPECT_EQ(loaded.Items(i).DeviceClass, f.Book.Items(i).DeviceClass);
    }

    // Choosing numbers shows their entries, or empties the fields.
    form.cbNum->setCurrentIndex(3);
    EXPECT_EQ(form.edSN->text(), "1a2b");
    EXPECT_EQ(form.cbType->currentText(), "ЛМ-320");
    EXPECT_EQ(form.edComment->text(), "котёл 2");
    EXPECT_EQ(form.edID->text(), "3E01001A2B");
    form.cbNum->setCurrentIndex(9);
    EXPECT_EQ(form.edSN->text(), "");
    EXPECT_EQ(form.edComment->text(), "");
    EXPECT_EQ(form.edID->text(), "");
    EXPECT_EQ(form.cbType->currentText(), "ЛМ-310");
}

TEST_F(SetAddrTest, OnlyTheLowTwentyFourBitsMakeTheAddress) {
    Apply(7, "1234567");
    EXPECT_EQ(form.edID->text(), "3E01234567");
}

TEST_F(SetAddrTest, UnwritableBookStopsBeforeTheCheck) {
    TfmSetAddr other(f.Book, *f.DataManager, dir.filePath("missing/devaddr.adr"));
    other.OnApplied = [this] { ++applied; };
    other.cbNum->setCurrentIndex(4);
    other.edSN->setText("1A2B");
    other.btOK->click();
    EXPECT_EQ(dialogs.Count("error"), 1);
    EXPECT_NE(f.Book.FindItem(4), nullptr); // changed in memory all the same
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(other.btOK->isEnabled());
}

TEST_F(SetAddrTest, HelpOpensTheManualOfTheChosenKind) {
    form.cbType->setCurrentIndex(0);
    form.BitBtn2->click();
    form.cbType->setCurrentIndex(1);
    form.BitBtn2->click();
    EXPECT_EQ(help, (std::vector<int>{1, 2}));
}

class SetAddrSilentTest : public SetAddrTest {
protected:
    SetAddrSilentTest() : SetAddrTest({"all silent"}, 40) {}
};

TEST_F(SetAddrSilentTest, NoAnswerKeepsTheEntryAndSaysSo) {
    Apply(2, "1A2B");
    EXPECT_EQ(sim.Requests().size(), 8u);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Text, "Прибор не ответил вовремя. Возможно вы ввели неверный "
                                     "серийный номер или прибор отключен");
    EXPECT_NE(f.Book.FindItem(2), nullptr);
    EXPECT_FALSE(SavedFile().isEmpty());
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(form.btOK->isEnabled());
}

// The analyser answers the check with device status 0x81: the identity box shows the texts of
// its additional status, read once. A poll of the same analyser while the box is open is
// another answer and reads its own.
class SetAddrStatusTest : public SetAddrTest {
protected:
    SetAddrStatusTest() : SetAddrTest({"all status 0 0x81 5"}) {}
};

TEST_F(SetAddrStatusTest, IdentityBoxReadsTheAdditionalStatusOnce) {
    f.Project->FindOrCreateStream(3);
    int polls = 0;
    dialogs.DuringWarning = [&] {
        ASSERT_EQ(sim.Control("fault all status 0 0x81 0x80"), "ok"); // bit 7 from now on
        polls += f.DataManager->Request(3, 3, nullptr, 0, 8);
    };
    Apply(3, "1A2B");
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Title, "Ответ устройства");
    EXPECT_EQ(dialogs.Shown[0].Text, "Ei выходит за пределы допустимого значения;pH ниже 9,5");
    EXPECT_EQ(polls, 1);
    // Command 0, command 48, then the poll and its own command 48, each to 3E 01 00 1A 2B.
    std::vector<std::string> frames;
    for (const auto& raw : sim.Requests())
        frames.push_back(QByteArray(reinterpret_cast<const char*>(raw.data()),
                                    static_cast<qsizetype>(raw.size()))
                             .toHex()
                             .toUpper()
                             .toStdString());
    EXPECT_EQ(frames, (std::vector<std::string>{
                          "FFFFFFFFFFFF823E01001A2B00008C",
                          "FFFFFFFFFFFF823E01001A2B3000BC",
                          "FFFFFFFFFFFF823E01001A2B03008F",
                          "FFFFFFFFFFFF823E01001A2B3000BC",
                      }));
    ASSERT_EQ(f.Project->FindStream(3)->RecordCount(), 1);
    EXPECT_EQ(f.Project->FindStream(3)->RecordByIndex(0)->StateText,
              "Ошибка при измерении температуры");
}

} // namespace

namespace {

// An assignment is asked first, entry field by entry field, and recorded beside the book with
// whether the analyser answered the check; "Отмена" changes nothing.
TEST_F(SetAddrTest, AssignmentAskedFirstAndRecorded) {
    dialogs.ConfirmAnswers = {false};
    Apply(3, "1A2B", 0, "линия 3");
    ASSERT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_EQ(dialogs.Confirms[0].Text.toStdString(), "Записать в прибор 3:\n"
                                                      "Адрес: серийный номер: не прочитано → 1A2B\n"
                                                      "Адрес: тип прибора: не прочитано → ЛМ-310\n"
                                                      "Адрес: комментарий: не прочитано → линия 3");
    EXPECT_EQ(f.Book.FindItem(3), nullptr);
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_FALSE(QFile::exists(changes::FileName(dir.path(), 3)));

    dialogs.ConfirmAnswers = {true};
    Apply(3, "1A2B", 0, "линия 3");
    ASSERT_NE(f.Book.FindItem(3), nullptr);
    changes::TChangeLines lines;
    QString error;
    ASSERT_TRUE(changes::Read(dir.path(), 3, {}, {}, &lines, &error));
    ASSERT_EQ(lines.Records.size(), 3u);
    for (const changes::TChangeRecord& r : lines.Records) {
        EXPECT_EQ(r.Outcome, changes::TOutcome::Answered);
        EXPECT_EQ(r.Serial, "1A2B");
    }
    // The same entry again: nothing to ask, nothing recorded, the check runs.
    sim.Clear();
    Apply(3, "1A2B", 0, "линия 3");
    EXPECT_EQ(dialogs.Confirms.size(), 2);
    EXPECT_EQ(sim.Requests().size(), 1u);
    ASSERT_TRUE(changes::Read(dir.path(), 3, {}, {}, &lines, &error));
    EXPECT_EQ(lines.Records.size(), 3u);
}

} // namespace
