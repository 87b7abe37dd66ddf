// The pages' request sequences as the analyser simulator receives them: order and bytes of
// every frame, the selector both observers hold when each answer arrives, the fields and
// icons the answers fill, and the no-answer marks of a silent analyser.
#include "PagesFixture.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

using Picture = TStatusIcon::Picture;

// Notes what both observers' selectors hold when an answer arrives, and whether the page's
// controls are disabled meanwhile; registered after the two observers.
class TRecorder : public IDataObserver {
public:
    explicit TRecorder(TPagesFixture& f) : f_(f) {}
    struct TSeen {
        uint16_t Command;
        int32_t ProjectSelector;
        int32_t ViewSelector;
        bool CommonEnabled;   // cbNum, pcMode
        bool ControlEnabled;  // btControl
        bool SettingsEnabled; // btSettingsRefresh, btSettingsApply
    };
    std::vector<TSeen> Seen;

    void AnswerReceived(const THartAnswer& a) override {
        const bool common = f_.DeviceList.isEnabled() || f_.PageControl.isEnabled();
        const bool control = f_.C().btControl->isEnabled();
        const bool settings =
            f_.S().btSettingsApply->isEnabled() || f_.S().btSettingsRefresh->isEnabled();
        Seen.push_back(
            {a.Command, f_.Project->Selector, f_.View->Selector, common, control, settings});
    }
    void LinkError() override {}
    void AnswerTimeout() override {}

    // The selector both observers held for the answers of a command, in order.
    std::vector<int32_t> SelectorsOf(uint16_t command) const {
        std::vector<int32_t> out;
        for (const TSeen& s : Seen)
            if (s.Command == command) {
                EXPECT_EQ(s.ProjectSelector, s.ViewSelector) << command;
                out.push_back(s.ViewSelector);
            }
        return out;
    }

private:
    TPagesFixture& f_;
};

TDataManagerOptions SimPort(lmsim::SimProcess& sim, int timeLimit) {
    TDataManagerOptions options;
    options.AnswerTimeLimit = timeLimit;
    options.SendPause = 5;
    options.OpenPause = 5;
    options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
    return options;
}

lmsim::SimConfig TwoAnalysers(std::vector<std::string> faults = {}) {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
    config.faults = std::move(faults);
    return config;
}

class PagesWireTest : public ::testing::Test {
protected:
    explicit PagesWireTest(std::vector<std::string> faults = {}, int timeLimit = 1000)
        : sim(TwoAnalysers(std::move(faults))), f(SimPort(sim, timeLimit)), recorder(f) {
        f.DataManager->AddObserver(&recorder);
    }
    ~PagesWireTest() override { f.DataManager->RemoveObserver(&recorder); }

    // The frames the simulator received, as upper-case hex without the six preambles.
    std::vector<std::string> Frames() {
        std::vector<std::string> out;
        for (const auto& raw : sim.Requests()) {
            std::size_t preambles = 0;
            while (preambles < raw.size() && raw[preambles] == 0xFF)
                ++preambles;
            EXPECT_EQ(preambles, 6u);
            const QByteArray bytes(reinterpret_cast<const char*>(raw.data() + preambles),
                                   static_cast<qsizetype>(raw.size() - preambles));
            out.push_back(bytes.toHex().toUpper().toStdString());
        }
        return out;
    }

    void Start(int device) {
        f.Select(device);
        sim.Clear();
        recorder.Seen.clear();
    }

    // During the sequence the device list, the page control and the page's own buttons were
    // disabled, the other page's buttons not; afterwards all are enabled.
    void ExpectControlsRestored(bool controlPage) {
        for (const TRecorder::TSeen& s : recorder.Seen) {
            EXPECT_FALSE(s.CommonEnabled) << "during command " << s.Command;
            EXPECT_EQ(s.ControlEnabled, !controlPage) << "during command " << s.Command;
            EXPECT_EQ(s.SettingsEnabled, controlPage) << "during command " << s.Command;
        }
        EXPECT_TRUE(f.DeviceList.isEnabled());
        EXPECT_TRUE(f.PageControl.isEnabled());
        EXPECT_TRUE(f.C().btControl->isEnabled());
        EXPECT_TRUE(f.S().btSettingsApply->isEnabled());
        EXPECT_TRUE(f.S().btSettingsRefresh->isEnabled());
    }

    lmsim::SimProcess sim;
    TPagesFixture f;
    TRecorder recorder;
};

using TFrames = std::vector<std::string>;

// The requests of "Обновить данные" and "Опросить", without preambles.
const TFrames kControl310 = {
    "823E010A1B2C820002",   "823E010A1B2C0F008F",   "823E010A1B2C870007",   "823E010A1B2C80010100",
    "823E010A1B2C80010203", "823E010A1B2C80010302", "823E010A1B2C86010007", "823E010A1B2C86010106",
};
const TFrames kControl320 = {
    "823E010A1B2D820003",   "823E010A1B2D8A010208", "823E010A1B2D0F008E",
    "823E010A1B2D870006",   "823E010A1B2D80010101", "823E010A1B2D80010202",
    "823E010A1B2D80010303", "823E010A1B2D86010006", "823E010A1B2D86010107",
};
const TFrames kSettings310 = {
    "823E010A1B2C820002",   "823E010A1B2C0F008F",   "823E010A1B2C870007",   "823E010A1B2C86010007",
    "823E010A1B2C80010607", "823E010A1B2C80010706", "823E010A1B2C86010106", "823E010A1B2C890009",
};
const TFrames kSettings320 = {
    "823E010A1B2D820003",   "823E010A1B2D0F008E",   "823E010A1B2D870006",   "823E010A1B2D86010006",
    "823E010A1B2D80010606", "823E010A1B2D80010707", "823E010A1B2D86010107", "823E010A1B2D80010808",
    "823E010A1B2D80010909", "823E010A1B2D890008",
};

TEST_F(PagesWireTest, ControlRefreshOnLm310) {
    Start(kDevice310);
    f.Pages->RefreshControlPage();
    EXPECT_EQ(Frames(), kControl310);
    EXPECT_EQ(recorder.SelectorsOf(128), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(recorder.SelectorsOf(134), (std::vector<int32_t>{0, 1}));
    ExpectControlsRestored(true);
    for (TStatusIcon* icon : f.C().Icons()) {
        if (icon != f.C().imgControlPHMeas) {
            EXPECT_EQ(icon->Shown(), Picture::Success);
        }
    }
    EXPECT_EQ(f.C().imgControlPHMeas->Shown(), Picture::None);
    for (QLineEdit* edit : f.C().Edits()) {
        if (edit != f.C().edControlPHMeas) {
            EXPECT_FALSE(edit->text().isEmpty());
        }
    }
}

TEST_F(PagesWireTest, ControlRefreshOnLm320ReadsMeasuredPH) {
    Start(kDevice320);
    f.Pages->RefreshControlPage();
    EXPECT_EQ(Frames(), kControl320);
    EXPECT_EQ(recorder.SelectorsOf(138), (std::vector<int32_t>{2}));
    EXPECT_EQ(recorder.SelectorsOf(128), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(recorder.SelectorsOf(134), (std::vector<int32_t>{0, 1}));
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::Success);
    EXPECT_FALSE(f.C().edControlPHMeas->text().isEmpty());
    ExpectControlsRestored(true);
}

TEST_F(PagesWireTest, SettingsReadOnLm320) {
    Start(kDevice320);
    f.Pages->btSettingsRefreshClick();
    EXPECT_EQ(Frames(), kSettings320);
    EXPECT_EQ(recorder.SelectorsOf(128), (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_EQ(recorder.SelectorsOf(134), (std::vector<int32_t>{0, 1}));
    for (TStatusIcon* icon : f.S().Icons())
        EXPECT_EQ(icon->Shown(), Picture::Success);
    for (QLineEdit* edit :
         {f.S().edTempMeas, f.S().edLower, f.S().edAverage, f.S().edAnalogValue, f.S().edResistLow1,
          f.S().edResistHigh1, f.S().edResistLow2, f.S().edResistHigh2})
        EXPECT_FALSE(edit->text().isEmpty());
    EXPECT_GE(f.S().cbRangeUnits->currentIndex(), 0);
    EXPECT_GE(f.S().cbGradAllow->currentIndex(), 0);
    ExpectControlsRestored(false);
    // What was read is kept in the device's stream and shown again after a device change.
    const QString lower = f.S().edLower->text();
    f.Select(kDevice310);
    EXPECT_EQ(f.S().edLower->text(), "");
    f.Select(kDevice320);
    EXPECT_EQ(f.S().edLower->text(), lower);
}

TEST_F(PagesWireTest, ApplyFullPageOnLm310) {
    TScriptedDialogs dialogs; // the question before the writes answers "Записать"
    Start(kDevice310);
    TSettingsPage& s = f.S();
    s.cbTempMeas->setCurrentIndex(0); // "Ручное"
    s.edTempMeas->setText("25,5");
    s.cbRangeUnits->setCurrentIndex(1); // "pH"
    s.edLower->setText("4");
    s.cbHigh->setEditText("6,00");
    s.edAverage->setText("5");
    s.cbAnalog->setCurrentIndex(1); // "Стоп"
    s.edAnalogValue->setText("4");
    s.cbMeasEl->setCurrentIndex(0);
    s.cbCompEl->setCurrentIndex(0);
    s.edResistLow1->setText("10");
    s.edResistHigh1->setText("100");
    s.edResistLow2->setText("7"); // the second electrode's limits are ЛМ-320 only
    s.cbGradAllow->setCurrentIndex(1);
    f.Pages->btSettingsApplyClick();
    EXPECT_EQ(Frames(), (TFrames{
                            "823E010A1B2C83010103",
                            "823E010A1B2C81050041CC000089",
                            "823E010A1B2C23093B40C0000040800000D1",
                            "823E010A1B2C220440A0000046",
                            "823E010A1B2C2804408000006C",
                            "823E010A1B2C8505034120000062",
                            "823E010A1B2C8105064120000063",
                            "823E010A1B2C81050742C8000089",
                            "823E010A1B2C88010108",
                        }));
    EXPECT_EQ(recorder.SelectorsOf(131), (std::vector<int32_t>{1}));
    EXPECT_EQ(recorder.SelectorsOf(129), (std::vector<int32_t>{0, 6, 7}));
    EXPECT_EQ(recorder.SelectorsOf(40), (std::vector<int32_t>{2}));
    EXPECT_EQ(recorder.SelectorsOf(133), (std::vector<int32_t>{3}));
    EXPECT_EQ(recorder.SelectorsOf(136), (std::vector<int32_t>{1}));
    ExpectControlsRestored(false);
    for (TStatusIcon* icon :
         {s.imgTempMeasKind, s.imgTempMeas, s.imgRangeUnits, s.imgLower, s.imgHigh, s.imgAverage,
          s.imgAnalog, s.imgMeasEl, s.imgCompEl, s.imgResistLow1, s.imgResistHigh1, s.imgGradAllow})
        EXPECT_EQ(icon->Shown(), Picture::Success);
    EXPECT_EQ(s.edLower->text(), "4,00");
    EXPECT_EQ(s.cbHigh->currentText(), "6,00");
}

TEST_F(PagesWireTest, ApplyFullPageOnLm320) {
    TScriptedDialogs dialogs; // the question before the writes answers "Записать"
    Start(kDevice320);
    TSettingsPage& s = f.S();
    s.cbTempMeas->setCurrentIndex(1); // "Автоматическое": the temperature stays unsent
    s.edTempMeas->setText("25");
    s.cbRangeUnits->setCurrentIndex(0); // "мг/л": the wire carries g/l
    s.edLower->setText("0");
    s.cbHigh->setEditText("10");
    s.edAverage->setText("10");
    s.cbAnalog->setCurrentIndex(1);
    s.edAnalogValue->setText("4,5");
    s.cbMeasEl->setCurrentIndex(0);
    s.cbCompEl->setCurrentIndex(0);
    s.edResistLow1->setText("1");
    s.edResistHigh1->setText("1000");
    s.edResistLow2->setText("2");
    s.edResistHigh2->setText("500");
    s.cbGradAllow->setCurrentIndex(0);
    f.Pages->btSettingsApplyClick();
    EXPECT_EQ(Frames(), (TFrames{
                            "823E010A1B2D83010003",
                            "823E010A1B2D2309613C23D70A0000000008",
                            "823E010A1B2D220441200000C6",
                            "823E010A1B2D2804409000007D",
                            "823E010A1B2D8505034120000063",
                            "823E010A1B2D8105063F800000BC",
                            "823E010A1B2D810507447A00003C",
                            "823E010A1B2D810508400000004D",
                            "823E010A1B2D81050943FA0000B5",
                            "823E010A1B2D88010008",
                        }));
    EXPECT_EQ(recorder.SelectorsOf(40), (std::vector<int32_t>{1}));
    EXPECT_EQ(recorder.SelectorsOf(129), (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_EQ(s.edTempMeas->text(), "25");
    EXPECT_EQ(s.edLower->text(), "0,00");
    EXPECT_EQ(s.cbHigh->currentText(), "10,00");
    EXPECT_EQ(s.imgResistHigh2->Shown(), Picture::Success);
    ExpectControlsRestored(false);
}

TEST_F(PagesWireTest, PollsOfOtherDevicesGoOnDuringASequence) {
    Start(kDevice310);
    int polls = 0;
    const auto poll = [&] {
        ++polls;
        f.DataManager->Request(3, kDevice320, nullptr, 0, 8);
    };
    QTimer::singleShot(20, poll);
    QTimer::singleShot(150, poll);
    f.Pages->RefreshControlPage();
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(f.Project->FindStream(kDevice320)->RecordCount(), 2);
    EXPECT_TRUE(f.Shown.empty()); // not the current device
    // The page's own requests went out complete and in order between the polls.
    TFrames own;
    for (const std::string& frame : Frames())
        if (frame.rfind("823E010A1B2C", 0) == 0)
            own.push_back(frame);
    EXPECT_EQ(own, kControl310);
    for (TStatusIcon* icon : f.C().Icons()) {
        if (icon != f.C().imgControlPHMeas) {
            EXPECT_EQ(icon->Shown(), Picture::Success);
        }
    }
}

TEST_F(PagesWireTest, ApplyOnClearedPageSendsNothing) {
    Start(kDevice310);
    f.S().btSettingsClear->click();
    f.Pages->btSettingsApplyClick();
    EXPECT_TRUE(Frames().empty());
    for (TStatusIcon* icon : f.S().Icons())
        EXPECT_EQ(icon->Shown(), Picture::None);
}

TEST_F(PagesWireTest, UnitsAloneWriteOnlyTheUnitAndEmptyTheLimits) {
    TScriptedDialogs dialogs; // the question before the writes answers "Записать"
    Start(kDevice310);
    f.S().btSettingsClear->click();
    f.S().cbRangeUnits->setCurrentIndex(1); // "pH"
    f.S().edLower->setText("3");            // one limit only
    f.Pages->btSettingsApplyClick();
    EXPECT_EQ(Frames(), (TFrames{"823E010A1B2C2C013B96"}));
    EXPECT_EQ(f.S().edLower->text(), "");
    EXPECT_EQ(f.S().cbHigh->currentText(), "");
    EXPECT_EQ(f.S().cbHigh->count(), 0);
    EXPECT_EQ(f.S().imgRangeUnits->Shown(), Picture::Success);
    EXPECT_EQ(f.S().cbRangeUnits->currentIndex(), 1);
}

TEST_F(PagesWireTest, FailingStepEndsSequenceAndRestoresControls) {
    TScriptedDialogs dialogs;
    f.Book.SetItem(5, QStringLiteral("ЛМ-310"), QStringLiteral("XYZ"), QString());
    Start(5);
    f.Pages->RefreshControlPage();
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(dialogs.Count("error"), 1);
    ExpectControlsRestored(true);
}

class PagesSilentTest : public PagesWireTest {
protected:
    PagesSilentTest() : PagesWireTest({"all silent"}, 40) {}
};

TEST_F(PagesSilentTest, EveryIconOfTheSettingsPageMarkedNoAnswer) {
    Start(kDevice320);
    f.Pages->btSettingsRefreshClick();
    EXPECT_EQ(Frames().size(), 40u); // ten requests of four attempts
    for (TStatusIcon* icon : f.S().Icons()) {
        EXPECT_EQ(icon->Shown(), Picture::NoAnswer);
        EXPECT_EQ(icon->toolTip(), "Превышен интервал ожидания ответа");
    }
    ExpectControlsRestored(false);
}

TEST_F(PagesSilentTest, EveryIconOfTheControlPageMarkedNoAnswer) {
    Start(kDevice320);
    EXPECT_EQ(f.C().imgControlTempMeas->toolTip(), "Hint");
    f.Pages->RefreshControlPage();
    EXPECT_EQ(Frames().size(), 36u); // nine requests of four attempts
    for (TStatusIcon* icon : f.C().Icons()) {
        EXPECT_EQ(icon->Shown(), Picture::NoAnswer);
        EXPECT_EQ(icon->toolTip(), "Превышен интервал ожидания ответа");
    }
    // Clearing removes the pictures; the hints stay.
    f.Pages->ClearControlPage();
    EXPECT_EQ(f.C().imgControlTempMeas->Shown(), Picture::None);
    EXPECT_EQ(f.C().imgControlTempMeas->toolTip(), "Превышен интервал ожидания ответа");
}

// Analysers whose every answer carries device status 0x81 ("more status available"); their
// command 48 answers report bits 0 and 2, whose texts both kinds share.
const QString kBitTexts = QStringLiteral("Ei выходит за пределы допустимого значения;pH ниже 9,5");
const std::string kRead48From310 = "823E010A1B2C3000B0";
const std::string kRead48From320 = "823E010A1B2D3000B1";

// The frames of a sequence with one command 48 request after each of them.
TFrames EachFollowedBy(const TFrames& frames, const std::string& read48) {
    TFrames out;
    for (const std::string& frame : frames) {
        out.push_back(frame);
        out.push_back(read48);
    }
    return out;
}

// Hands every answer and time-out to functions; placed between the model and the view
// manager, so it runs before the status icons ask for their texts.
class TBeforeView : public IDataObserver {
public:
    explicit TBeforeView(TPagesFixture& f) : f_(f) {
        f_.DataManager->RemoveObserver(f_.View.get());
        f_.DataManager->AddObserver(this);
        f_.DataManager->AddObserver(f_.View.get());
    }
    ~TBeforeView() override { f_.DataManager->RemoveObserver(this); }
    std::function<void(const THartAnswer&)> OnAnswer;
    std::function<void()> OnTimeout;

    void AnswerReceived(const THartAnswer& a) override {
        if (OnAnswer)
            OnAnswer(a);
    }
    void LinkError() override {}
    void AnswerTimeout() override {
        if (OnTimeout)
            OnTimeout();
    }

private:
    TPagesFixture& f_;
};

class PagesStatusTest : public PagesWireTest {
protected:
    PagesStatusTest() : PagesWireTest({"all status 0 0x81 5"}) {}

    // The icons show the refused picture (the status word is not 0) and the hint `text`.
    static void ExpectHints(const QList<TStatusIcon*>& icons, const QString& text) {
        for (qsizetype i = 0; i < icons.size(); ++i) {
            EXPECT_EQ(icons[i]->Shown(), Picture::Refused) << "icon " << i;
            EXPECT_EQ(icons[i]->toolTip(), text) << "icon " << i;
        }
    }
    // Every icon of both pages that shows a picture.
    QList<TStatusIcon*> SetIcons() {
        QList<TStatusIcon*> out;
        for (TStatusIcon* icon : f.C().Icons() + f.S().Icons())
            if (icon->Shown() != Picture::None)
                out.append(icon);
        return out;
    }
};

// "Обновить данные" and "Опросить" on both kinds: one command 48 request after each answer,
// and every icon the answers set shows the joined bit texts.
TEST_F(PagesStatusTest, EachAnswerIsFollowedByOneAdditionalStatusRead) {
    const struct {
        void (TModePages::*run)();
        int device;
        const TFrames& frames;
        const std::string& read48;
    } rows[] = {
        {&TModePages::RefreshControlPage, kDevice320, kControl320, kRead48From320},
        {&TModePages::RefreshControlPage, kDevice310, kControl310, kRead48From310},
        {&TModePages::btSettingsRefreshClick, kDevice320, kSettings320, kRead48From320},
        {&TModePages::btSettingsRefreshClick, kDevice310, kSettings310, kRead48From310},
    };
    for (const auto& row : rows) {
        const bool control = row.run == &TModePages::RefreshControlPage;
        SCOPED_TRACE((control ? "Обновить данные on device " : "Опросить on device ") +
                     std::to_string(row.device));
        Start(row.device);
        (f.Pages.get()->*row.run)();
        EXPECT_EQ(Frames(), EachFollowedBy(row.frames, row.read48));
        QList<TStatusIcon*> page = control ? f.C().Icons() : f.S().Icons();
        QList<QLineEdit*> edits =
            control ? f.C().Edits() : QList<QLineEdit*>{f.S().edTempMeas,   f.S().edLower,
                                                        f.S().edAverage,    f.S().edAnalogValue,
                                                        f.S().edResistLow1, f.S().edResistHigh1,
                                                        f.S().edResistLow2, f.S().edResistHigh2};
        if (row.device == kDevice310) { // what only an ЛМ-320 has
            for (TStatusIcon* icon :
                 {f.C().imgControlPHMeas, f.S().imgResistLow2, f.S().imgResistHigh2})
                page.removeOne(icon);
            for (QLineEdit* edit : {f.C().edControlPHMeas, f.S().edResistLow2, f.S().edResistHigh2})
                edits.removeOne(edit);
        }
        ExpectHints(page, kBitTexts);
        ExpectHints(SetIcons(), kBitTexts); // also the other page's icons the same answers set
        // A device status does not keep the answers' values from the fields.
        for (QLineEdit* edit : edits)
            EXPECT_FALSE(edit->text().isEmpty());
        ExpectControlsRestored(control);
    }
}

// The analyser gives no answer to the additional-status request after the command 15 answer:
// the seven icons of that answer share the one failed exchange (empty hints), and the
// sequence goes on with one read after each further answer.
TEST_F(PagesStatusTest, FailedReadIsNotRepeatedForTheOtherIconsOfTheAnswer) {
    Start(kDevice320);
    TBeforeView before(f);
    bool silenced = false;
    before.OnAnswer = [&](const THartAnswer& a) {
        if (a.Command == 15)
            silenced = sim.Control("fault 0A1B2D silent") == "ok";
    };
    before.OnTimeout = [&] { EXPECT_EQ(sim.Control("fault 0A1B2D status 0 0x81 5"), "ok"); };
    f.Pages->btSettingsRefreshClick();
    ASSERT_TRUE(silenced);
    EXPECT_EQ(Frames(), EachFollowedBy(kSettings320, kRead48From320));
    const QList<TStatusIcon*> of15 = {
        f.C().imgControlLower, f.C().imgControlHigh, f.C().imgControlAverage, f.S().imgRangeUnits,
        f.S().imgLower,        f.S().imgHigh,        f.S().imgAverage};
    ExpectHints(of15, "");
    QList<TStatusIcon*> others = f.S().Icons();
    for (TStatusIcon* icon : of15)
        others.removeOne(icon);
    ExpectHints(others, kBitTexts);
}

// A poll of the other analyser starts while the first icon of the command 15 answer waits for
// the additional status: the poll's record reads its own analyser's, and the other icons of
// the command 15 answer keep the current analyser's text without reading it again.
TEST_F(PagesStatusTest, AnswerHandledDuringTheReadDoesNotShareItsText) {
    ASSERT_EQ(sim.Control("fault 0A1B2C status 0 0x81 0x80"), "ok"); // bit 7
    Start(kDevice320);
    TBeforeView before(f);
    bool polled = false;
    before.OnAnswer = [&](const THartAnswer& a) {
        if (a.Command == 15)
            QTimer::singleShot(
                0, [&] { polled = f.DataManager->Request(3, kDevice310, nullptr, 0, 8); });
    };
    f.Pages->btSettingsRefreshClick();
    EXPECT_TRUE(polled);
    TFrames expected = EachFollowedBy(kSettings320, kRead48From320);
    expected.insert(expected.begin() + 4, {"823E010A1B2C030083", kRead48From310});
    EXPECT_EQ(Frames(), expected);
    ExpectHints(f.S().Icons(), kBitTexts);
    const TMeasStream& other = *f.Project->FindStream(kDevice310);
    ASSERT_EQ(other.RecordCount(), 1);
    EXPECT_EQ(other.RecordByIndex(0)->StateText, "Ошибка при измерении температуры");
    EXPECT_TRUE(f.Shown.empty()); // not the current device
}

} // namespace
