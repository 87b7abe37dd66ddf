// The view manager writing answers into the pages: each handler fed with literal answers.
#include "Formatting.h"
#include "PagesFixture.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <QEventLoop>
#include <QTimer>

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using Picture = TStatusIcon::Picture;

// Feeds answers built by MakeAnswer straight into the view manager and checks what the control
// page, the settings page and the scripted dialogs then show. Most cases call Deliver, so no
// request is sent and the selector has to be set by hand where a handler depends on it. The poll
// cases also involve the project, which turns an answer into a record before the view shows it.
// The last two tests use a simulated analyser on a port, because a failed poll and a lost line
// arise in the data manager. googletest builds a new fixture object for each test, so fields and
// icons start fresh.
class ViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    // Bypasses the data manager and the project: the view manager alone sees the answer, so a test
    // that needs a measurement record must hand the answer to the project first.
    void Deliver(const THartAnswer& answer) { f.View->AnswerReceived(answer); }

    TPagesFixture f;
};

TEST_F(ViewManagerTest, OutputInfoInConcentrationShowsMilligramsPerLitre) {
    f.Select(kDevice320);
    // unit 97, lower 0.005 g/l, upper 2.5 g/l (no group separator in 2500), damping 10 s
    Deliver(MakeAnswer(kDevice320, 15,
                       "000061"
                       "3BA3D70A"
                       "40200000"
                       "41200000"
                       "0000"));
    EXPECT_EQ(f.S().edLower->text(), "5,00");
    // The settings page shows the bare number because the unit stands in cbRangeUnits; the control
    // page carries the unit in the text itself. Both show 0.005 g/l times 1000, with a decimal
    // comma.
    EXPECT_EQ(f.C().edControlLower->text(), "5,00 мг/л");
    EXPECT_EQ(f.S().cbHigh->currentText(), "2500,00");
    EXPECT_EQ(f.C().edControlHigh->text(), "2500,00 мг/л");
    // Unit code 97 selects entry 0 and, in the next test, 0x3B (59) selects entry 1.
    EXPECT_EQ(f.S().cbRangeUnits->currentIndex(), 0);
    EXPECT_EQ(f.S().cbRangeUnits->currentText(), "мг/л");
    EXPECT_EQ(f.S().edAverage->text(), "10");
    EXPECT_EQ(f.C().edControlAverage->text(), "10");
    // One command 15 answer fills fields on both pages, so its status must reach seven icons,
    // whichever page is open.
    for (TStatusIcon* icon :
         {f.C().imgControlLower, f.C().imgControlHigh, f.C().imgControlAverage, f.S().imgRangeUnits,
          f.S().imgLower, f.S().imgHigh, f.S().imgAverage}) {
        EXPECT_EQ(icon->Shown(), Picture::Success);
        EXPECT_EQ(icon->toolTip(), "Нет ошибок");
    }
}

TEST_F(ViewManagerTest, OutputInfoInPHShowsUnitBesideLimits) {
    Deliver(MakeAnswer(kDevice310, 15,
                       "00003B"
                       "40000000"
                       "41400000"
                       "40E80000"
                       "0000"));
    EXPECT_EQ(f.C().edControlLower->text(), "2,00 pH");
    EXPECT_EQ(f.C().edControlHigh->text(), "12,00 pH");
    EXPECT_EQ(f.S().edLower->text(), "2,00");
    EXPECT_EQ(f.S().cbHigh->currentText(), "12,00");
    EXPECT_EQ(f.S().cbRangeUnits->currentIndex(), 1);
    EXPECT_EQ(f.S().cbRangeUnits->currentText(), "pH");
    EXPECT_EQ(f.S().edAverage->text(), "7"); // 7.25 s in whole seconds
}

TEST_F(ViewManagerTest, OutputInfoWithWrongCountShowsStatusOnUnchangedFields) {
    // A HART byte count includes the two status bytes. The full answers above hold 17 data bytes
    // and so count 19; this one says 18, and no part of it may be read, not even the unit and
    // limits that are present.
    Deliver(MakeAnswer(kDevice310, 15,
                       "00003B"
                       "40000000"
                       "41400000"
                       "40E80000",
                       0, 0, 18));
    EXPECT_EQ(f.S().edLower->text(), "");
    EXPECT_EQ(f.C().edControlLower->text(), "");
    EXPECT_EQ(f.S().cbRangeUnits->currentIndex(), -1);
    // The icon reflects the status word, which is 0 here, and not whether the values could be
    // read.
    EXPECT_EQ(f.S().imgLower->Shown(), Picture::Success);
}

TEST_F(ViewManagerTest, RefusedAnswerShowsErrorPictureAndResponseText) {
    // The argument after the data is the response code. A code other than 0 gives the refused
    // picture, and its text becomes the icon's hint.
    Deliver(MakeAnswer(kDevice310, 15, "", 0x10));
    EXPECT_EQ(f.S().imgLower->Shown(), Picture::Refused);
    EXPECT_EQ(f.S().imgLower->toolTip(), "Доступ ограничен");
    EXPECT_EQ(f.S().edLower->text(), "");
}

TEST_F(ViewManagerTest, ReadParameterFollowsSelector) {
    // A command 128 answer does not say which parameter it carries; the view manager learns that
    // from Selector. With a value it does not map, even the icons must stay empty.
    f.View->Selector = 4; // no parameter: nothing at all changes
    Deliver(MakeAnswer(kDevice310, 128, "40600000"));
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::None);
    for (TStatusIcon* icon : f.S().Icons())
        EXPECT_EQ(icon->Shown(), Picture::None);
    for (QLineEdit* edit : f.C().Edits())
        EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(f.S().edResistLow1->text(), "");

    struct Case {
        int selector;
        QLineEdit* edit;
        TStatusIcon* icon;
        const char* text;
    };
    // The same four bytes, 3.5, are shown with the precision of the target field: two decimals for
    // selectors 1 and 3, none for 2 (rounded to 4), one for 6 to 9.
    const Case cases[] = {
        {1, f.C().edControlpHi, f.C().imgControlpHi, "3,50"},
        {2, f.C().edControlEi, f.C().imgControlEi, "4"},
        {3, f.C().edControlS, f.C().imgControlS, "3,50"},
        {6, f.S().edResistLow1, f.S().imgResistLow1, "3,5"},
        {7, f.S().edResistHigh1, f.S().imgResistHigh1, "3,5"},
        {8, f.S().edResistLow2, f.S().imgResistLow2, "3,5"},
        {9, f.S().edResistHigh2, f.S().imgResistHigh2, "3,5"},
    };
    for (const Case& c : cases) {
        f.View->Selector = c.selector;
        Deliver(MakeAnswer(kDevice310, 128, "40600000"));
        EXPECT_EQ(c.edit->text(), c.text) << c.selector;
        EXPECT_EQ(c.icon->Shown(), Picture::Success) << c.selector;
    }
}

// A success without its value, or with bytes its command does not have, is not read: the field
// keeps what it shows and only the icon takes the status.
TEST_F(ViewManagerTest, AnswerWithoutItsValueKeepsTheField) {
    struct Case {
        const char* name;
        uint16_t command;
        int selector;
        const char* data;
        QLineEdit* edit;
        TStatusIcon* icon;
        const char* shown;
    };
    const Case cases[] = {
        {"read without value", 128, 1, "", f.C().edControlpHi, f.C().imgControlpHi, "7,00"},
        {"write without value", 129, 0, "", f.S().edTempMeas, f.S().imgTempMeas, "20,0"},
        {"pH short", 138, 2, "40E8", f.C().edControlPHMeas, f.C().imgControlPHMeas, "9,70"},
    };
    for (const Case& c : cases) {
        // A text set beforehand tells a kept field from one that was cleared; starting from an
        // empty field, both would look alike.
        c.edit->setText(c.shown);
        f.View->Selector = c.selector;
        // The pH row passes two of the four bytes of a float. Its selector has to be 2, since with
        // another one command 138 would not touch the icon either.
        Deliver(MakeAnswer(kDevice310, c.command, c.data));
        EXPECT_EQ(c.edit->text(), c.shown) << c.name;
        EXPECT_EQ(c.icon->Shown(), Picture::Success) << c.name;
    }

    f.S().cbGradAllow->setCurrentIndex(1);
    Deliver(MakeAnswer(kDevice310, 137, ""));
    EXPECT_EQ(f.S().cbGradAllow->currentIndex(), 1);
    EXPECT_EQ(f.S().imgGradAllow->Shown(), Picture::Success);
}

// A newer analyser may append bytes to an answer; a parameter's value is still its first four.
TEST_F(ViewManagerTest, LongerParameterAnswerShowsItsValue) {
    // Differs from the 5.0 in the answer (40A00000), so the check fails if the longer answer is
    // ignored.
    f.S().edResistLow1->setText("1,0");
    f.View->Selector = 6;
    Deliver(MakeAnswer(kDevice310, 128, "40A00000 00"));
    EXPECT_EQ(f.S().edResistLow1->text(), "5,0");
    EXPECT_EQ(f.S().imgResistLow1->Shown(), Picture::Success);
}

TEST_F(ViewManagerTest, TemperatureModeWithShortAnswerOnlyShowsStatus) {
    // Enabled first, so that the disabling checked below is seen to come from the answer.
    f.S().edTempMeas->setEnabled(true);
    f.S().edTempMeas->setText("20,0");
    // The mode byte 00 is followed by three of the four value bytes. With the status bytes that
    // counts 6, where a full answer has 7.
    Deliver(MakeAnswer(kDevice310, 130,
                       "00"
                       "41C800",
                       0, 0, 6));
    EXPECT_EQ(f.S().edTempMeas->text(), "20,0");
    // The edit is locked although the answer is not read: it opens again when a complete answer
    // reports manual mode, as the second half shows.
    EXPECT_FALSE(f.S().edTempMeas->isEnabled());
    EXPECT_EQ(f.C().edControlTempMeas->text(), "");
    EXPECT_EQ(f.S().cbTempMeas->currentIndex(), -1);
    for (TStatusIcon* icon : {f.C().imgControlTempMeas, f.S().imgTempMeasKind, f.S().imgTempMeas})
        EXPECT_EQ(icon->Shown(), Picture::Success);

    Deliver(MakeAnswer(kDevice310, 130,
                       "01"
                       "41C80000"));
    EXPECT_EQ(f.C().edControlTempMeas->text(), "Ручное");
    // Mode byte 1 is entry 0 of the list, so the byte cannot be used as the index. The value
    // 41C80000 is 25.0.
    EXPECT_EQ(f.S().cbTempMeas->currentIndex(), 0);
    EXPECT_TRUE(f.S().edTempMeas->isEnabled());
    EXPECT_EQ(f.S().edTempMeas->text(), "25,0");
}

TEST_F(ViewManagerTest, AnalogOutputModes) {
    Deliver(MakeAnswer(kDevice310, 135,
                       "02"
                       "00000000"));
    EXPECT_EQ(f.C().edAnalogAct->text(), "Выключен");
    // Mode 2, switched off, has no entry in the list, hence no selection; the value is still shown
    // but cannot be edited.
    EXPECT_EQ(f.S().cbAnalog->currentIndex(), -1);
    EXPECT_EQ(f.S().edAnalogValue->text(), "0,00");
    EXPECT_FALSE(f.S().edAnalogValue->isEnabled());
    EXPECT_EQ(f.C().imgControlAnalogAct->Shown(), Picture::Success);

    Deliver(MakeAnswer(kDevice310, 135,
                       "01"
                       "40D9999A"));
    EXPECT_EQ(f.C().edAnalogAct->text(), "Остановлен");
    EXPECT_EQ(f.S().cbAnalog->currentIndex(), 1);
    EXPECT_EQ(f.S().edAnalogValue->text(), "6,80");
    EXPECT_TRUE(f.S().edAnalogValue->isEnabled());
}

TEST_F(ViewManagerTest, OutputCurrentRefusedWithCodeEightShowsOff) {
    f.S().cbAnalog->setCurrentIndex(1);
    f.S().edAnalogValue->setText("4,5");
    // Code 8 is a special case for command 40. Other refusals leave the field alone, but here the
    // old 4,5 must give way to the word for off, while the icon still reports the refusal.
    Deliver(MakeAnswer(kDevice310, 40, "", 8));
    EXPECT_EQ(f.S().edAnalogValue->text(), "Выключен");
    EXPECT_EQ(f.S().imgAnalog->Shown(), Picture::Refused);
    EXPECT_EQ(f.S().imgAnalog->toolTip(), "Невозможно изменить выходной ток");
}

TEST_F(ViewManagerTest, ElectrodeChecksAndCalibration) {
    // Command 134 serves both electrodes, and Selector decides whose fields are filled: 0 for the
    // MeasEl pair, 1 for the CompEl pair. State byte 01 reads as on, entry 0; 05 reads as off,
    // entry 1.
    f.View->Selector = 0;
    Deliver(MakeAnswer(kDevice310, 134,
                       "01"
                       "00000000"));
    f.View->Selector = 1;
    Deliver(MakeAnswer(kDevice310, 134,
                       "05"
                       "00000000"));
    EXPECT_EQ(f.C().edControlMeasEl->text(), "Включен");
    EXPECT_EQ(f.S().cbMeasEl->currentIndex(), 0);
    EXPECT_EQ(f.C().edControlCompEl->text(), "Выключен");
    EXPECT_EQ(f.S().cbCompEl->currentIndex(), 1);
    EXPECT_EQ(f.S().imgCompEl->Shown(), Picture::Success);

    Deliver(MakeAnswer(kDevice310, 137, "02000000"));
    // The first byte, 2, selects entry 1; as with the other lists, the byte is not the index.
    EXPECT_EQ(f.S().cbGradAllow->currentIndex(), 1);
}

TEST_F(ViewManagerTest, MeasuredPHOnlyWhileSelectorIsTwo) {
    f.Select(kDevice320);
    // With another selector the answer is dropped whole: neither the field nor the icon may
    // change. The same bytes, 7.25, are accepted once the selector is 2.
    f.View->Selector = 3;
    Deliver(MakeAnswer(kDevice320, 138, "40E80000"));
    EXPECT_EQ(f.C().edControlPHMeas->text(), "");
    EXPECT_EQ(f.C().imgControlPHMeas->Shown(), Picture::None);
    f.View->Selector = 2;
    Deliver(MakeAnswer(kDevice320, 138, "40E80000"));
    EXPECT_EQ(f.C().edControlPHMeas->text(), "7,25");
    EXPECT_EQ(f.C().imgControlPHMeas->Shown(), Picture::Success);
}

TEST_F(ViewManagerTest, RangeAnswerRebuildsCandidates) {
    // 35: unit 59, upper 12, lower 2
    Deliver(MakeAnswer(kDevice310, 35,
                       "3B"
                       "41400000"
                       "40000000"));
    EXPECT_EQ(f.S().cbRangeUnits->currentIndex(), 1);
    // Command 35 carries the upper limit before the lower one, the reverse of command 15. Mixing
    // up the two layouts would show 12,00 here.
    EXPECT_EQ(f.S().edLower->text(), "2,00");
    EXPECT_EQ(f.S().cbHigh->currentText(), "12,00");
    QStringList items;
    for (int i = 0; i < f.S().cbHigh->count(); ++i)
        items << f.S().cbHigh->itemText(i);
    // The candidates lie around the lower limit 2, in ascending order: 1, 1.5, 2 and 2.5 away on
    // both sides (2 - 2.5 = -0,50, 2 + 2.5 = 4,50), then 5 and 10 above it, giving 7,00 and 12,00.
    EXPECT_EQ(items, QStringList({"-0,50", "0,00", "0,50", "1,00", "3,00", "3,50", "4,00", "4,50",
                                  "7,00", "12,00"}));
}

TEST_F(ViewManagerTest, IdentityBoxShowsNineLinesOrResponseText) {
    // Must exist before the first answer, so that it collects all three boxes.
    TScriptedDialogs dialogs;
    Deliver(MakeAnswer(kDevice310, 0,
                       "FE3E01050501020300"
                       "0A1B2C"));
    Deliver(MakeAnswer(kDevice310, 0,
                       "FE3E01050501020300"
                       "0A1B2C",
                       0, 0x40));
    Deliver(MakeAnswer(kDevice310, 0,
                       "FE3E01050501020300"
                       "0A",
                       0, 0, 12));
    ASSERT_EQ(dialogs.Shown.size(), 3);
    for (const auto& shown : dialogs.Shown) {
        EXPECT_EQ(shown.Kind, "warning");
        EXPECT_EQ(shown.Title, "Ответ устройства");
    }
    // The leading FE is not shown. The next eight bytes give one number each, starting with 3E =
    // 62, and the last three form the identifier, kept in hexadecimal.
    EXPECT_EQ(dialogs.Shown[0].Text, "Код изготовителя: 62\n"
                                     "Код типа устройства: 1\n"
                                     "Число преамбул: 5\n"
                                     "Версия универсальных команд: 5\n"
                                     "Версия специфических команд: 1\n"
                                     "Версия программного обеспечения: 2\n"
                                     "Версия аппаратного обеспечения: 3\n"
                                     "Флаги функций устройства: 0\n"
                                     "Идентификатор устройства: 0A1B2C");
    // The device status is the high byte of the status word, so 0x40 with response code 0 appears
    // as 0x4000.
    EXPECT_EQ(dialogs.Shown[1].Text, "Ошибка: 0x4000");
    // The third answer lacks two identifier bytes. Its fields are not listed, and the box falls
    // back to the text of status 0.
    EXPECT_EQ(dialogs.Shown[2].Text, "Нет ошибок");
}

TEST_F(ViewManagerTest, PollAnswerShownOnlyForCurrentDevice) {
    const char* vars = "41400000"
                       "3B"
                       "40E00000"
                       "20"
                       "41C80000"
                       "00000000000000000000";
    // The project must come first: it makes the record that the view manager then passes on for
    // display. The data manager's observers are called in this order too.
    f.Project->AnswerReceived(MakeAnswer(kDevice320, 3, vars));
    Deliver(MakeAnswer(kDevice320, 3, vars));
    // The other device's answer is recorded in its own stream but not shown, since kDevice310 is
    // the current device.
    EXPECT_TRUE(f.Shown.empty());
    EXPECT_EQ(f.Project->FindStream(kDevice320)->RecordCount(), 1);

    f.Project->AnswerReceived(MakeAnswer(kDevice310, 3, vars));
    Deliver(MakeAnswer(kDevice310, 3, vars));
    ASSERT_EQ(f.Shown.size(), 1u);
    EXPECT_EQ(f.Shown[0], f.Project->FindStream(kDevice310)->LastRecord());
    // The value comes from the second float, 40E00000 = 7.0, which follows the unit byte 3B, and
    // not from the leading 41400000 = 12.
    EXPECT_DOUBLE_EQ(f.Shown[0]->Value, 7.0);

    // A refusal that arrives while no poll is pending gives no record: the panel and the table
    // do not show the older record a second time.
    f.Project->AnswerReceived(MakeAnswer(kDevice310, 3, "", 0x10));
    Deliver(MakeAnswer(kDevice310, 3, "", 0x10));
    EXPECT_EQ(f.Project->FindStream(kDevice310)->RecordCount(), 1);
    EXPECT_EQ(f.Shown.size(), 1u);
}

// Keeps the event loop turning for the given milliseconds, so that timers and port events are
// handled; a plain sleep would hold them back. Needs the application object from TestApp.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TDataManagerOptions SimLine(const lmsim::SimProcess& sim) {
    TDataManagerOptions options;
    options.AnswerTimeLimit = 300;
    options.SendPause = 5;
    // Read once and captured by value, so the function in the options holds no reference to the
    // simulator. The simulator must already be running when this is called.
    const QString path = QString::fromStdString(sim.PortPath());
    options.PortName = [path](int) { return path; };
    return options;
}

// A poll of the current device that fails gives a failure record, and the panel shows that
// record at once, whichever way the poll failed.
TEST(ViewManagerFailedPoll, FailureRecordIsShownLive) {
    const struct {
        const char* fault;
        uint16_t status;
    } cases[] = {
        {"0A1B2C hangup 100", kStatusLinkError},
        {"0A1B2C silent", kStatusNoAnswer},
    };
    for (const auto& c : cases) {
        TestApp();
        lmsim::SimConfig config;
        config.faults = {c.fault};
        // Declared before the fixture and so destroyed after it: the data manager is gone before
        // the simulator at its other end. Each case gets a new pair, so no fault or record carries
        // over.
        lmsim::SimProcess sim(config);
        TPagesFixture f(SimLine(sim));
        // Request returns once the exchange has ended, here with false, so the record can be
        // checked without running the event loop.
        EXPECT_FALSE(f.DataManager->Request(3, kDevice310, nullptr, 0, 1)) << c.fault;
        const TMeasStream* stream = f.Project->FindStream(kDevice310);
        // Stops the test here if there is no record, because the next line dereferences the last
        // one.
        ASSERT_EQ(stream->RecordCount(), 1) << c.fault;
        EXPECT_EQ(stream->LastRecord()->Status, c.status) << c.fault;
        ASSERT_EQ(f.Shown.size(), 1u) << c.fault;
        EXPECT_EQ(f.Shown[0], stream->LastRecord()) << c.fault;
    }
}

// The line hangs up between two polls: no exchange failed, so no record is added (none to be
// found later in the table or the archive) and the panel keeps the good reading.
TEST(ViewManagerFailedPoll, HangupBetweenPollsAddsNoRecord) {
    TestApp();
    lmsim::SimProcess sim(lmsim::SimConfig{});
    TPagesFixture f(SimLine(sim));
    // Supplies the one good record that the hang-up must leave in place.
    ASSERT_TRUE(f.DataManager->Request(3, kDevice310, nullptr, 0, 1));
    ASSERT_EQ(f.Shown.size(), 1u);
    EXPECT_EQ(sim.Control("hangup 100"), "ok");
    // Waits in steps of 25 ms, at most 40 times or about one second, and stops early once the loss
    // is noticed.
    for (int wait = 0; wait < 40 && f.DataManager->PortState() != TPortState::Lost; ++wait)
        RunFor(25);
    EXPECT_EQ(f.DataManager->PortState(), TPortState::Lost);
    // Gives a wrongly added record time to appear; checking right after the loss could miss one
    // that comes later.
    RunFor(500);
    const TMeasStream* stream = f.Project->FindStream(kDevice310);
    EXPECT_EQ(stream->RecordCount(), 1);
    EXPECT_EQ(stream->LastRecord()->Status, 0);
    EXPECT_EQ(f.Shown.size(), 1u);
}

} // namespace
