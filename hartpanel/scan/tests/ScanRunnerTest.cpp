// The scan through the transaction engine against lmsim, without a window: what it finds, the
// frames on the wire, that observers hear nothing of it, that a poll waits its turn, and that
// stopping sends nothing more than the exchange already on the line.
#include "ScanRunner.h"
#include "AddressManager.h"
#include "Comm32.h"
#include "DeviceKinds.h"
#include "EngineTestSupport.h"
#include "ScanLine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

constexpr int kLimit = 400; // answer time limit of these tests, ms

class ScanRunnerTest : public testing::Test {
protected:
    ScanRunnerTest() : book(registry) { RegisterAnalyserKinds(registry); }

    void Start(std::vector<std::string> faults = {}) {
        lmsim::SimConfig config = ScanLineConfig();
        config.faults = std::move(faults);
        sim = std::make_unique<lmsim::SimProcess>(config);
        TDataManagerOptions o;
        o.AnswerTimeLimit = kLimit;
        o.SendPause = 5;
        const QString path = QString::fromStdString(sim->PortPath());
        o.PortName = [path](int) { return path; };
        engine = std::make_unique<TDataManager>(o);
        engine->Comm().SetReadInterval(30);
        engine->SetAddressManager(&book);
        engine->AddObserver(&observer);
        runner = std::make_unique<TScanRunner>(*engine);
    }

    // Runs the event loop until the scan finishes (or a generous limit passes).
    bool WaitFinished() {
        if (!runner->Running())
            return true;
        QEventLoop loop;
        QObject::connect(runner.get(), &TScanRunner::Finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return !runner->Running();
    }

    std::vector<QByteArray> SimFrames() {
        std::vector<QByteArray> frames;
        for (const auto& f : sim->Requests())
            frames.push_back(Bytes(f));
        return frames;
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    TDeviceRegistry registry;
    TAddressManager book;
    RecordingObserver observer;
    std::unique_ptr<lmsim::SimProcess> sim;
    std::unique_ptr<TDataManager> engine;
    std::unique_ptr<TScanRunner> runner;
};

TEST_F(ScanRunnerTest, FindsBothAnalysersAndTheForeignDevice) {
    book.SetItem(3, QStringLiteral("ЛМ-310"), QStringLiteral("A1B2C"), QString());
    Start();
    // Units other than the start ones still tell the kinds apart.
    ASSERT_EQ(sim->Control("set 0A1B2C unit 36"), "ok");
    ASSERT_EQ(sim->Control("set 0A1B2D unit 97"), "ok");
    int progress = 0;
    QObject::connect(runner.get(), &TScanRunner::Progress, runner.get(), [&] { ++progress; });
    ASSERT_TRUE(runner->Start());
    EXPECT_FALSE(runner->Start()); // one scan at a time
    ASSERT_TRUE(WaitFinished());

    const auto& scan = runner->Scan();
    EXPECT_TRUE(scan.Done());
    EXPECT_FALSE(scan.Stopped());
    ASSERT_EQ(scan.Rows().size(), 3u);
    const std::tuple<int, QString, QString, bool, QString> expected[] = {
        {0, "0A1B2C", "ЛМ-310", true, "3"},
        {1, "0A1B2D", "ЛМ-320", true, ""},
        {5, "123456", "другой прибор HART (изготовитель 0x26, тип 0x06)", false, ""},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [address, serial, kind, pickable, numbers] = expected[i];
        const linescan::TScanRow& row = scan.Rows()[i];
        EXPECT_EQ(row.PollingAddress, address) << i;
        EXPECT_EQ(row.SerialText(), serial) << i;
        EXPECT_EQ(row.KindText(), kind) << i;
        EXPECT_EQ(row.Pickable(), pickable) << i;
        EXPECT_EQ(BookNumbersText(book, row.Identity.DeviceId), numbers) << i;
    }
    EXPECT_EQ(scan.ProgressText(), "Найдено приборов: 3");
    EXPECT_GE(progress, 2 * 18); // before and after each of the 18 exchanges

    // On the wire: command 0 to each polling address once, then command 3 to each analyser's
    // long address (the second check byte is the first's with 2C replaced by 2D).
    const std::vector<QByteArray> frames = SimFrames();
    ASSERT_EQ(frames.size(), 18u);
    EXPECT_EQ(frames[0], Hex("FF FF FF FF FF FF 02 00 00 00 02"));
    for (int address = 0; address < 16; ++address)
        EXPECT_EQ(frames[static_cast<std::size_t>(address)], ShortIdentityRequest(address))
            << address;
    EXPECT_EQ(frames[16], Hex("FF FF FF FF FF FF 82 3E 01 0A 1B 2C 03 00 83"));
    EXPECT_EQ(frames[17], Hex("FF FF FF FF FF FF 82 3E 01 0A 1B 2D 03 00 82"));

    // Nobody else heard of the scan: no identity box, no measurement, no failure.
    EXPECT_TRUE(observer.events.empty());
}

TEST_F(ScanRunnerTest, StopEndsTheScanAfterTheExchangeOnTheLine) {
    Start();
    bool stopScheduled = false;
    QObject::connect(runner.get(), &TScanRunner::Progress, runner.get(), [&] {
        // Address 3 is silent: stopped while its frame is on the line.
        if (!stopScheduled && runner->Scan().ProgressText() == "Адрес 3 (4 из 16)") {
            stopScheduled = true;
            QTimer::singleShot(kLimit / 4, runner.get(), [&] { runner->Stop(); });
        }
    });
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(runner->Scan().Stopped());
    // Addresses 0 to 3 went out; address 3's exchange ran to its time limit; nothing after it,
    // not even command 3 to the analysers already found.
    const std::vector<QByteArray> frames = SimFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3], ShortIdentityRequest(3));
    EXPECT_EQ(engine->ExchangeResult(), erTimeout);
    EXPECT_TRUE(engine->Idle());
    ASSERT_EQ(runner->Scan().Rows().size(), 2u);
    EXPECT_EQ(runner->Scan().Rows()[1].KindText(), "анализатор ЛМ, тип не определён");
    EXPECT_EQ(runner->Scan().ProgressText(), "Поиск остановлен. Найдено приборов: 2");
    // Another scan can start afterwards, from address 0 with an empty list.
    sim->Clear();
    ASSERT_TRUE(runner->Start());
    runner->Stop();
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(runner->Scan().Rows().empty());
    EXPECT_TRUE(sim->Requests().empty());
}

TEST_F(ScanRunnerTest, RequestWaitingForTheLineIsGivenUpWhenStopped) {
    book.SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
    Start({"0A1B2C command 3 silent"});
    // The scan starts and is stopped while a poll of device 1 waits for its answer.
    QTimer::singleShot(kLimit / 8, runner.get(), [&] { runner->Start(); });
    QTimer::singleShot(kLimit / 2, runner.get(), [&] { runner->Stop(); });
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(runner->Scan().Stopped());
    EXPECT_EQ(SimFrames(),
              std::vector<QByteArray>{Hex("FF FF FF FF FF FF 82 3E 01 0A 1B 2C 03 00 83")});
    EXPECT_EQ(observer.events, std::vector<std::string>{"timeout"});
}

TEST_F(ScanRunnerTest, PollDuringTheScanWaitsItsTurnAndReachesTheObservers) {
    book.SetItem(1, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
    Start();
    bool polled = false;
    QObject::connect(runner.get(), &TScanRunner::Progress, runner.get(), [&] {
        if (!polled && runner->Scan().ProgressText() == "Адрес 7 (8 из 16)") {
            polled = true;
            // As a poll task's timer would, while the scan's exchange with address 7 waits.
            QTimer::singleShot(kLimit / 4, runner.get(),
                               [&] { EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 8)); });
        }
    });
    ASSERT_TRUE(runner->Start());
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(observer.events, std::vector<std::string>{"answer 3"});
    EXPECT_EQ(runner->Scan().Rows().size(), 3u);
    // The poll went out after address 7's exchange ended and before address 8 was asked.
    const std::vector<QByteArray> frames = SimFrames();
    ASSERT_EQ(frames.size(), 19u);
    EXPECT_EQ(frames[7], ShortIdentityRequest(7));
    EXPECT_EQ(frames[8], Hex("FF FF FF FF FF FF 82 3E 01 0A 1B 2D 03 00 82"));
    EXPECT_EQ(frames[9], ShortIdentityRequest(8));
}

TEST(ScanBookNumbers, EveryEntryThatReachesTheIdentifier) {
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);
    book.SetItem(4, QStringLiteral("ЛМ-310"), QStringLiteral("1A2B"), QString());
    book.SetItem(2, QStringLiteral("ЛМ-310"), QStringLiteral("01a2b"), QString());
    book.SetItem(7, QStringLiteral("ЛМ-320"), QStringLiteral("FF001A2B"), QString()); // low 24 bits
    book.SetItem(9, QStringLiteral("ЛМ-320"), QStringLiteral("1A2C"), QString());
    book.SetItem(11, QStringLiteral("ЛМ-320"), QStringLiteral("xyz"), QString());
    EXPECT_EQ(BookNumbersText(book, 0x001A2B), "2, 4, 7");
    EXPECT_EQ(BookNumbersText(book, 0x001A2C), "9");
    EXPECT_EQ(BookNumbersText(book, 0x123456), "");
}

} // namespace
