// The transaction engine with its serial component against the analyser simulator on a
// pseudo-terminal: answers, repeated attempts, silence, hang-up, late answers, nesting.
#include "AddressManager.h"
#include "Comm32.h"
#include "DeviceKinds.h"
#include "EngineTestSupport.h"
#include "SimFixture.h"
#include "TaskList.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kLimit = 400; // answer time limit of these tests, ms

class SimEngineTest : public testing::Test {
protected:
    SimEngineTest() : book(registry) {
        RegisterAnalyserKinds(registry);
        book.SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(2, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
    }

    void Start(std::vector<std::string> faults = {}) {
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0A1B2D:2"};
        config.faults = std::move(faults);
        sim = std::make_unique<lmsim::SimProcess>(config);
        TDataManagerOptions o;
        o.AnswerTimeLimit = kLimit;
        o.SendPause = 5;
        o.OpenAtCreation = false;
        const QString path = QString::fromStdString(sim->PortPath());
        o.PortName = [path](int) { return path; };
        engine = std::make_unique<TDataManager>(o);
        // A shorter silence ends a chunk sooner; the simulator answers at once.
        engine->Comm().SetReadInterval(30);
        engine->SetActive(true);
        engine->SetAddressManager(&book);
        engine->AddObserver(&first);
        engine->AddObserver(&second);
    }

    std::size_t SimRequests() { return sim->Requests().size(); }
    int Sent() { return static_cast<int>(traffic.Frames(QStringLiteral("Sending: ")).size()); }
    int Received() { return static_cast<int>(traffic.Frames(QStringLiteral("Received: ")).size()); }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    TrafficCapture traffic;
    TDeviceRegistry registry;
    TAddressManager book;
    RecordingObserver first;
    RecordingObserver second;
    std::unique_ptr<lmsim::SimProcess> sim;
    std::unique_ptr<TDataManager> engine;
};

using Events = std::vector<std::string>;

TEST_F(SimEngineTest, RequestAnsweredAtOnce) {
    Start();
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(second.events, Events{"answer 3"});
    ASSERT_EQ(first.answers.size(), 1u);
    const THartAnswer& a = first.answers[0];
    EXPECT_EQ(a.Address, (hart::LongAddress{0x3E, 0x01, 0x0A, 0x1B, 0x2C}));
    EXPECT_EQ(a.ResponseCode, 0);
    EXPECT_EQ(a.ByteCount, 26); // command 3: current and four variables with units
    EXPECT_EQ(engine->ExchangeResult(), erAnswer);

    // The simulator got exactly the 15-byte command 3 frame to 0A1B2C.
    const auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const QByteArray wire(reinterpret_cast<const char*>(requests[0].data()),
                          static_cast<qsizetype>(requests[0].size()));
    EXPECT_EQ(wire.toHex().toUpper(), QByteArray("FFFFFFFFFFFF823E010A1B2C030083"));
    EXPECT_EQ(Sent(), 1);
    EXPECT_EQ(Received(), 1);
    EXPECT_EQ(traffic.Lines().size(), 2);
}

TEST_F(SimEngineTest, AnsweredAtTheThirdAttemptIsOneDeliveryWithoutFailure) {
    Start({"0A1B2C from-attempt 3"});
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(second.events, Events{"answer 3"});
    EXPECT_EQ(SimRequests(), 3u);
    EXPECT_EQ(Sent(), 3);
    EXPECT_EQ(Received(), 1);
}

TEST_F(SimEngineTest, SilentDeviceTimesOutOnceAfterTheEighthAttempt) {
    Start({"0A1B2C silent"});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_EQ(first.events, Events{"timeout"});
    EXPECT_EQ(second.events, Events{"timeout"});
    EXPECT_EQ(SimRequests(), 8u);
    EXPECT_EQ(Sent(), 8);
    EXPECT_EQ(Received(), 0);
    EXPECT_EQ(engine->ExchangeResult(), erTimeout);
}

TEST_F(SimEngineTest, HangupIsALinkError) {
    Start({"0A1B2C hangup"});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(first.events, Events{"link"});
    EXPECT_EQ(second.events, Events{"link"});
    EXPECT_EQ(engine->ExchangeResult(), erLinkError);
    EXPECT_TRUE(engine->Idle());
}

TEST_F(SimEngineTest, PortIsReopenedAfterAHangup) {
    Start({"0A1B2C hangup 100"}); // the line comes back 100 ms after hanging up
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    RunFor(300);
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(first.events, (Events{"link", "answer 3"}));
}

// The line hangs up a second after a good poll, with nothing on the line: the port is lost
// and reopened before the next request, but no exchange failed, so no observer hears of one.
TEST_F(SimEngineTest, HangupBetweenPollsIsNoFailure) {
    Start();
    int ended = 0;
    QObject::connect(engine.get(), &TDataManager::ExchangeEnded,
                     [&ended](const TExchangeReport&) { ++ended; });
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(sim->Control("hangup 100"), "ok");
    for (int wait = 0; wait < 40 && engine->PortState() != TPortState::Lost; ++wait)
        RunFor(25);
    EXPECT_EQ(engine->PortState(), TPortState::Lost);
    RunFor(kLimit + 200); // the time limit of a (wrongly) started exchange would have run out
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(second.events, Events{"answer 3"});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(engine->ExchangeResult(), erAnswer);
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1)); // reopened on the new line
    EXPECT_EQ(first.events, (Events{"answer 3", "answer 3"}));
}

TEST_F(SimEngineTest, LineThatStaysDownEndsRequestsByTheTimeLimit) {
    Start({"0A1B2C hangup"});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    sim->Stop();
    RunFor(100);
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 2));
    EXPECT_EQ(first.events, (Events{"link", "timeout"}));
    EXPECT_EQ(Sent(), 1); // nothing written while the port cannot be opened
    EXPECT_TRUE(engine->Active());
}

// Warnings of the engine (a failed reopen) while the object lives.
class WarningCapture {
public:
    WarningCapture() { previous_ = qInstallMessageHandler(Capture); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

private:
    static void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg)
            Lines() << text;
        else if (previous_)
            previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

// The port is a COMn link that vanishes while the line is down (the simulator restarting):
// the reopen before the next request fails and takes no other device; once the link is back,
// the next request is answered.
TEST_F(SimEngineTest, LinkMissingDuringAReopenFailsThenRecovers) {
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    struct TLinkFolder {
        explicit TLinkFolder(const QString& folder) { TComm32::SetLinkFolder(folder); }
        ~TLinkFolder() { TComm32::SetLinkFolder(QString()); }
    } linkFolder(links.path());
    const QString link = links.filePath(QStringLiteral("COM7"));
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1"};
    config.faults = {"0A1B2C hangup 1500"}; // the line and its link are back after 1.5 s
    config.linkPath = link.toStdString();
    sim = std::make_unique<lmsim::SimProcess>(config);
    TDataManagerOptions o;
    o.AnswerTimeLimit = kLimit;
    o.SendPause = 5;
    o.InitialPort = 7; // "COM7", resolved through the link folder
    engine = std::make_unique<TDataManager>(o);
    engine->Comm().SetReadInterval(30);
    engine->SetAddressManager(&book);
    engine->AddObserver(&first);
    WarningCapture warnings;
    WarningCapture::Lines().clear();

    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1)); // the line hangs up
    EXPECT_FALSE(QFile::exists(link));
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1)); // the reopen fails
    EXPECT_FALSE(engine->Comm().IsOpen());
    EXPECT_EQ(TComm32::ResolvePortName(QStringLiteral("COM7")), link);
    const QString reported = WarningCapture::Lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(reported.contains(link + QStringLiteral(": "))) << reported.toStdString();
    EXPECT_FALSE(reported.contains(QStringLiteral("/dev/ttyS"))) << reported.toStdString();

    for (int wait = 0; wait < 100 && !QFile::exists(link); ++wait)
        RunFor(50);
    ASSERT_TRUE(QFile::exists(link));
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(engine->Comm().IsOpen());
    EXPECT_EQ(first.events, (Events{"link", "timeout", "answer 3"}));
}

TEST_F(SimEngineTest, RequestFromATimerDuringAWaitRunsNested) {
    Start({"0A1B2C late 150"}); // the outer answer comes while the timer has fired
    bool nested = false;
    std::size_t requestsWhenFired = 99;
    QTimer::singleShot(40, engine.get(), [&] {
        requestsWhenFired = SimRequests();
        nested = engine->Request(0, 2, nullptr, 0, 8);
    });
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_TRUE(nested);
    EXPECT_EQ(requestsWhenFired, 1u);
    const auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0][11], 0x2C); // outer first, then the nested one after its end
    EXPECT_EQ(requests[0][12], 3);
    EXPECT_EQ(requests[1][11], 0x2D);
    EXPECT_EQ(requests[1][12], 0);
    EXPECT_EQ(first.events, (Events{"answer 3", "answer 0"}));
}

TEST_F(SimEngineTest, LateAnswerIsDeliveredAfterTheTimeout) {
    Start({"0A1B2C late 600"});
    THartAnswer answer;
    EXPECT_FALSE(engine->RequestOnce(3, 1, nullptr, 0, answer));
    EXPECT_EQ(first.events, Events{"timeout"});
    EXPECT_EQ(engine->ExchangeResult(), erTimeout);
    RunFor(600);
    EXPECT_EQ(first.events, (Events{"timeout", "answer 3"}));
    EXPECT_EQ(engine->ExchangeResult(), erAnswer);
}

TEST_F(SimEngineTest, AnswerFromAnotherAddressIsNotDelivered) {
    Start({"0A1B2C other-address"});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 2));
    EXPECT_EQ(first.events, Events{"timeout"});
    EXPECT_EQ(Received(), 2); // logged, not delivered
}

TEST_F(SimEngineTest, TruncatedAnswerIsALinkError) {
    Start({"0A1B2C truncate 12"});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(first.events, Events{"link"});
}

TEST_F(SimEngineTest, CommandsOfTheTwoAnalysersOneAfterAnother) {
    Start();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 4));
        EXPECT_TRUE(engine->Request(3, 2, nullptr, 0, 4));
    }
    EXPECT_EQ(first.answers.size(), 6u);
    EXPECT_EQ(Sent(), 6);
    EXPECT_EQ(Received(), 6);
}

TEST_F(SimEngineTest, PollTaskPollsThroughTheEngine) {
    Start();
    TTaskList tasks(*engine);
    TTask* task = tasks.AddTask(2, 0);
    task->SetInterval(250);
    task->SetEnabled(true);
    RunFor(900);
    task->SetEnabled(false);
    RunFor(300); // a poll that was on the line ends
    ASSERT_GE(first.answers.size(), 2u);
    for (const THartAnswer& a : first.answers) {
        EXPECT_EQ(a.Command, 3);
        EXPECT_EQ(a.Address[4], 0x2D);
    }
    EXPECT_EQ(first.answers.size(), SimRequests()); // answered at the first attempt each
}

} // namespace
