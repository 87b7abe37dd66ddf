// The state of the line as the status bar shows it, with the engine against the analyser
// simulator: an answer with its response time, a silent analyser, a port that is lost and
// opened again; and the cancel of a request by its requester, which leaves others' requests
// alone.
#include "AddressManager.h"
#include "Comm32.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "LinkWatch.h"
#include "SequenceProgress.h"
#include "SimFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

constexpr int kLimit = 400; // answer time limit of these tests, ms

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// "COM7" resolved through a link folder of the test's own, linked to the simulator.
class LinkWatchSim : public testing::Test {
protected:
    LinkWatchSim() : book(registry), linkFolder(links.path()) {
        RegisterAnalyserKinds(registry);
        book.SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(2, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
    }

    void Start(std::vector<std::string> faults = {}) {
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
        config.faults = std::move(faults);
        config.linkPath = links.filePath(QStringLiteral("COM7")).toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        TDataManagerOptions o;
        o.AnswerTimeLimit = kLimit;
        o.SendPause = 5;
        o.InitialPort = 7;
        engine = std::make_unique<TDataManager>(o);
        engine->Comm().SetReadInterval(30);
        engine->SetAddressManager(&book);
        watch = std::make_unique<TLinkWatch>(*engine);
        QObject::connect(watch.get(), &TLinkWatch::Changed, [this] { ++changes; });
    }

    QString Pty() const { return QString::fromStdString(sim->PtyPath()); }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    TDeviceRegistry registry;
    TAddressManager book;
    QTemporaryDir links;
    struct TLinkFolder {
        explicit TLinkFolder(const QString& folder) { TComm32::SetLinkFolder(folder); }
        ~TLinkFolder() { TComm32::SetLinkFolder(QString()); }
    } linkFolder;
    std::unique_ptr<lmsim::SimProcess> sim;
    std::unique_ptr<TDataManager> engine;
    std::unique_ptr<TLinkWatch> watch;
    int changes = 0;
};

TEST_F(LinkWatchSim, AnswerWithItsResponseTime) {
    Start();
    // The port opened with the engine, before the watch existed.
    EXPECT_EQ(watch->PortText(), "COM7 → " + Pty() + ": открыт");
    EXPECT_EQ(watch->ExchangeText(), QString());
    ASSERT_TRUE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_EQ(changes, 1);
    const TExchangeReport& last = watch->LastExchange();
    EXPECT_EQ(last.Device, 1);
    EXPECT_EQ(last.Result, erAnswer);
    // From the hand-over to the delivery: at least the 30 ms of silence that end the chunk,
    // within the time limit.
    EXPECT_GE(last.ResponseMs, 30);
    EXPECT_LT(last.ResponseMs, kLimit);
    EXPECT_EQ(watch->ExchangeText(), QString("Прибор 1: ответ, %1 мс").arg(last.ResponseMs));
}

TEST_F(LinkWatchSim, SilentAnalyserEveryAttemptShown) {
    Start({"0A1B2D silent"});
    std::vector<QString> seen;
    QObject::connect(watch.get(), &TLinkWatch::Changed,
                     [this, &seen] { seen.push_back(watch->ExchangeText()); });
    EXPECT_FALSE(engine->Request(3, 2, nullptr, 0, 2));
    EXPECT_EQ(seen, (std::vector<QString>{"Прибор 2: нет ответа", "Прибор 2: нет ответа"}));
    EXPECT_EQ(watch->LastExchange().ResponseMs, -1);
    ASSERT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(watch->ExchangeText().startsWith("Прибор 1: ответ, "))
        << watch->ExchangeText().toStdString();
}

TEST_F(LinkWatchSim, LostPortAndItsReopening) {
    // The line hangs up and its link is gone for 1.5 s (the simulator restarting).
    Start({"0A1B2C hangup 1500"});
    const QString device = Pty();
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(watch->ExchangeText(), QString("Прибор 1: ошибка связи"));
    EXPECT_EQ(watch->PortText(), "COM7 → " + device + ": потерян (линия оборвалась)");

    // The reopen before the next request fails: the port stays lost, with the reason.
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(watch->Port().State, TPortState::Lost);
    EXPECT_TRUE(watch->PortText().startsWith("COM7 → ")) << watch->PortText().toStdString();
    EXPECT_FALSE(watch->PortText().contains("линия оборвалась")) << watch->PortText().toStdString();
    EXPECT_TRUE(watch->PortFailure().startsWith("Ошибка открытия порта"))
        << watch->PortFailure().toStdString();
    EXPECT_EQ(watch->ExchangeText(), QString("Прибор 1: нет ответа"));

    for (int wait = 0; wait < 100 && !QFile::exists(links.filePath("COM7")); ++wait)
        RunFor(50);
    ASSERT_TRUE(QFile::exists(links.filePath("COM7")));
    ASSERT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    // The restarted simulator's new terminal, as its link names it (the fixture may learn of
    // it later than the link is there).
    const QString restarted = QFile::symLinkTarget(links.filePath("COM7"));
    EXPECT_EQ(watch->PortText(), "COM7 → " + restarted + ": открыт");
    EXPECT_TRUE(watch->PortFailure().isEmpty());
    EXPECT_TRUE(watch->ExchangeText().startsWith("Прибор 1: ответ, "))
        << watch->ExchangeText().toStdString();
}

TEST_F(LinkWatchSim, PortChangeAndClose) {
    Start();
    engine->SetActive(false);
    EXPECT_EQ(watch->PortText(), "COM7 → " + Pty() + ": закрыт");
    // COM8 is linked to a device that is not there: closed, with the reason.
    const QString gone = links.filePath("ttyUSB9");
    ASSERT_TRUE(QFile::link(gone, links.filePath("COM8")));
    engine->SetPortNumber(8);
    EXPECT_EQ(watch->PortText(), "COM8 → " + gone + ": закрыт");
    EXPECT_THROW(engine->SetActive(true), ECommsError);
    EXPECT_TRUE(watch->PortText().startsWith("COM8 → " + gone + ": закрыт ("))
        << watch->PortText().toStdString();
    EXPECT_FALSE(watch->PortText().contains('\n'));
    engine->SetActive(false);
    engine->SetPortNumber(7);
    engine->SetActive(true);
    EXPECT_EQ(watch->PortText(), "COM7 → " + Pty() + ": открыт");
}

// The requester's cancel stops its own attempts after the one on the line; a poll of another
// device that ran inside its wait is not touched.
TEST_F(LinkWatchSim, CancelEndsTheRequestAfterTheExchangeOnTheLine) {
    Start({"0A1B2D silent"});
    TSequenceProgress progress;
    TSequenceProgress::TRun run(progress, 1);
    run.StartRequest(1);
    bool nestedAnswered = false;
    int attempts = 0;
    run.Control()->OnAttempt = [&](int attempt, int) {
        attempts = attempt;
        if (attempt == 2) {
            // During the second attempt: a poll of device 1 comes due, then the operator
            // cancels.
            QTimer::singleShot(kLimit / 4, [&] {
                nestedAnswered = engine->Request(3, 1, nullptr, 0, 8);
                progress.Cancel();
            });
        }
    };
    sim->Clear();
    EXPECT_FALSE(engine->Request(3, 2, nullptr, 0, 4, run.Control()));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(nestedAnswered);
    RunFor(3 * kLimit);
    // Two attempts to device 2 and the poll of device 1; nothing after the cancel.
    const auto frames = sim->Requests();
    ASSERT_EQ(frames.size(), 3u);
    const std::vector<uint8_t> device2 = {0x0A, 0x1B, 0x2D}; // its serial in the long address
    int toDevice2 = 0;
    for (const auto& frame : frames)
        toDevice2 +=
            std::search(frame.begin(), frame.end(), device2.begin(), device2.end()) != frame.end()
                ? 1
                : 0;
    EXPECT_EQ(toDevice2, 2);

    // Cancelled before it starts: nothing goes out.
    sim->Clear();
    EXPECT_FALSE(engine->Request(3, 2, nullptr, 0, 4, run.Control()));
    EXPECT_TRUE(sim->Requests().empty());
}

} // namespace
