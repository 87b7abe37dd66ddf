// Progress and cancel of the pages' sequences and the address dialog's check against a
// silent analyser: the step shown while it runs, the end after the exchange on the line, the
// icons that keep their pictures, the controls enabled again, and no request afterwards;
// polls of another analyser go on.
#include "PagesFixture.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SimFixture.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Picture = TStatusIcon::Picture;

constexpr int kLimit = 300; // answer time limit of these tests, ms

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TDataManagerOptions SimPort(lmsim::SimProcess& sim) {
    TDataManagerOptions options;
    options.AnswerTimeLimit = kLimit;
    options.SendPause = 5;
    options.OpenPause = 5;
    options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
    return options;
}

lmsim::SimConfig Lm320Silent() {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
    config.faults = {"0A1B2D silent"};
    return config;
}

// Requests the simulator received for the analyser with that serial's last byte.
int RequestsTo(lmsim::SimProcess& sim, uint8_t serialLow) {
    int count = 0;
    for (const auto& frame : sim.Requests()) {
        const std::vector<uint8_t> address = {0x0A, 0x1B, serialLow};
        count +=
            std::search(frame.begin(), frame.end(), address.begin(), address.end()) != frame.end()
                ? 1
                : 0;
    }
    return count;
}

class PagesCancelTest : public ::testing::Test {
protected:
    PagesCancelTest() : sim(Lm320Silent()), f(SimPort(sim)) {
        QObject::connect(&f.Pages->Progress, &TSequenceProgress::Changed, [this] {
            const QString text = f.Pages->Progress.Text();
            if (!text.isEmpty() && (steps.empty() || steps.back() != text))
                steps.push_back(text);
            if (!cancelAt.isEmpty() && text == cancelAt) {
                cancelAt.clear();
                // The attempt is on the line: the operator presses "Прервать" meanwhile.
                QTimer::singleShot(kLimit / 3, [this] {
                    if (duringAttempt)
                        duringAttempt();
                    f.Pages->Progress.Cancel();
                });
            }
        });
    }

    // The last step shown before the cancel ("Прерывается…" and what it waits for follow it).
    QString LastStep() const {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            if (!step->startsWith(kCancelling))
                return *step;
        return QString();
    }
    bool Shown(const QString& text) const {
        return std::find(steps.begin(), steps.end(), text) != steps.end();
    }

    static inline const QString kCancelling = QStringLiteral("Прерывается…");

    lmsim::SimProcess sim;
    TPagesFixture f;
    std::vector<QString> steps; // progress texts in the order shown
    QString cancelAt;           // the step at which the operator cancels
    std::function<void()> duringAttempt;
};

TEST_F(PagesCancelTest, SettingsReadEndsAfterTheExchangeOnTheLine) {
    f.Select(kDevice320);
    sim.Clear();
    cancelAt = QStringLiteral("Запрос 2 из 10, попытка 2 из 4");
    bool pollAnswered = false;
    duringAttempt = [&] {
        // A periodic poll of the other analyser comes due during the sequence's wait.
        pollAnswered = f.DataManager->Request(3, kDevice310, nullptr, 0, 8);
    };
    f.Pages->btSettingsRefreshClick();

    // Request 1 with its four attempts, request 2 with two; nothing after. The poll took the
    // line after the attempt's end: the cancel waits for nothing more.
    EXPECT_EQ(steps.front(), QString("Запрос 1 из 10"));
    EXPECT_EQ(LastStep(), QString("Запрос 2 из 10, попытка 2 из 4"));
    EXPECT_EQ(steps.back(), kCancelling);
    EXPECT_NE(std::find(steps.begin(), steps.end(), QString("Запрос 1 из 10, попытка 4 из 4")),
              steps.end());
    EXPECT_TRUE(pollAnswered);
    EXPECT_FALSE(f.Pages->Progress.Running());
    EXPECT_FALSE(f.Pages->Busy());
    // The bracket is closed: controls enabled again.
    EXPECT_TRUE(f.DeviceList.isEnabled());
    EXPECT_TRUE(f.PageControl.isEnabled());
    EXPECT_TRUE(f.S().btSettingsRefresh->isEnabled());
    EXPECT_TRUE(f.S().btSettingsApply->isEnabled());
    // Request 1 ran out of attempts: its icons say so; request 2 was cut short and the others
    // never went out: they keep the picture they had (none after the page was cleared).
    EXPECT_EQ(f.S().imgTempMeasKind->Shown(), Picture::NoAnswer);
    EXPECT_EQ(f.S().imgTempMeas->Shown(), Picture::NoAnswer);
    for (TStatusIcon* icon : {f.S().imgRangeUnits, f.S().imgLower, f.S().imgHigh, f.S().imgAverage,
                              f.S().imgAnalog, f.S().imgGradAllow})
        EXPECT_EQ(icon->Shown(), Picture::None);

    RunFor(3 * kLimit); // no request follows
    EXPECT_EQ(RequestsTo(sim, 0x2D), 6);
    EXPECT_EQ(RequestsTo(sim, 0x2C), 1);
}

TEST_F(PagesCancelTest, ControlRefreshEndsAndCanRunAgain) {
    f.Select(kDevice320);
    sim.Clear();
    cancelAt = QStringLiteral("Запрос 1 из 9, попытка 1 из 4");
    f.Pages->RefreshControlPage();
    EXPECT_EQ(LastStep(), QString("Запрос 1 из 9, попытка 1 из 4"));
    // At once on the cancel: the attempt on the line is waited for, at most the time limit.
    EXPECT_TRUE(Shown(kCancelling + " (ждёт ответа на отправленный запрос, не дольше 1 с)"));
    EXPECT_EQ(steps.back(), kCancelling);
    EXPECT_TRUE(f.C().btControl->isEnabled());
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::None);
    RunFor(3 * kLimit);
    EXPECT_EQ(sim.Requests().size(), 1u);

    // A cancel belongs to its run: the next one goes through to its end.
    ASSERT_EQ(sim.Control("fault 0A1B2D none"), "ok");
    steps.clear();
    f.Pages->RefreshControlPage();
    EXPECT_EQ(steps.back(), QString("Запрос 9 из 9, попытка 1 из 4"));
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::Success);
}

// The address dialog's check: Esc (reject) ends it instead of closing the dialog, and a check
// the operator ended raises no "no answer" box.
TEST_F(PagesCancelTest, AddressCheckEndsByEsc) {
    QTemporaryDir dir;
    TScriptedDialogs dialogs;
    TfmSetAddr form(f.Book, *f.DataManager, dir.filePath("devaddr.adr"));
    form.SetProgress(&f.Pages->Progress);
    int applied = 0;
    form.OnApplied = [&applied] { ++applied; };
    bool cancelShown = false;
    cancelAt = QStringLiteral("Запрос 1 из 1, попытка 3 из 8");
    duringAttempt = [&] { cancelShown = !form.btCancel->isHidden(); };
    form.show();
    form.cbNum->setCurrentIndex(kDevice320);
    sim.Clear();
    form.btOK->click();
    EXPECT_EQ(LastStep(), QString("Запрос 1 из 1, попытка 3 из 8"));
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btCancel->isHidden());
    EXPECT_TRUE(form.btOK->isEnabled());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(dialogs.Shown.size(), 0);
    RunFor(3 * kLimit);
    EXPECT_EQ(sim.Requests().size(), 3u);
    // Esc with nothing running closes the dialog as before.
    form.reject();
    EXPECT_FALSE(form.isVisible());
}

// The page's sequence is queued behind a periodic poll of the same analyser, which waits for
// a poll of a silent one: a cancel says at once what holds the line, and the sequence, whose
// request never went out, ends at once instead of after every attempt of both polls.
TEST_F(PagesCancelTest, CancelWhileQueuedBehindPollsEndsAtOnce) {
    f.Select(kDevice310);
    sim.Clear();
    QString shownAtCancel;
    bool silentPollOnLineAtEnd = false;
    bool pageEnabledAtEnd = false;
    QTimer::singleShot(kLimit / 6, [&] {
        // The same device's periodic poll comes due and waits for the line.
        QTimer::singleShot(kLimit / 6, [&] {
            // "Обновить данные" on the control page queues behind both.
            QTimer::singleShot(kLimit / 6, [&] {
                f.Pages->Progress.Cancel(); // Esc
                shownAtCancel = f.Pages->Progress.Text();
            });
            f.Pages->RefreshControlPage();
            silentPollOnLineAtEnd =
                !f.DataManager->Idle() && f.DataManager->ExchangeDevice() == kDevice320;
            pageEnabledAtEnd = f.C().btControl->isEnabled() && f.PageControl.isEnabled();
        });
        EXPECT_TRUE(f.DataManager->Request(3, kDevice310, nullptr, 0, 8));
    });
    EXPECT_FALSE(f.DataManager->Request(3, kDevice320, nullptr, 0, 2)); // the silent one

    EXPECT_EQ(shownAtCancel, kCancelling + " (линия занята запросом к прибору 0)");
    // The first request's first attempt was announced, then nothing more of the sequence.
    EXPECT_TRUE(LastStep().startsWith("Запрос 1 из ")) << LastStep().toStdString();
    EXPECT_TRUE(LastStep().endsWith(", попытка 1 из 4")) << LastStep().toStdString();
    EXPECT_TRUE(silentPollOnLineAtEnd);
    EXPECT_TRUE(pageEnabledAtEnd);
    EXPECT_FALSE(f.Pages->Progress.Running());
    // Two attempts to the silent analyser, one poll of the other; nothing of the sequence.
    EXPECT_EQ(RequestsTo(sim, 0x2D), 2);
    EXPECT_EQ(RequestsTo(sim, 0x2C), 1);
    for (TStatusIcon* icon : f.C().Icons())
        EXPECT_EQ(icon->Shown(), Picture::None);
}

} // namespace
