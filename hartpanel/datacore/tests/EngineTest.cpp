// The transaction engine with its real serial component on a pseudo-terminal whose other side
// stays quiet; the tests hand answers, damaged chunks and hang-ups to the engine's event
// entries at chosen moments of a wait.
#include "AddressManager.h"
#include "Comm32.h"
#include "DeviceKinds.h"
#include "EngineTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kLimit = 200; // answer time limit of these tests, ms

// Command 3 answer of 0A1B2C with two data bytes, check byte included (not verified).
const QByteArray kAnswer3 = Hex("FFFFFF 86 3E010A1B2C 03 04 00 00 1234 00");
// The same from 3E 01 0A 1B 2D.
const QByteArray kOtherAnswer = Hex("FFFFFF 86 3E010A1B2D 03 04 00 00 1234 00");

class Pty {
public:
    Pty() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            path_ = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        ::close(slave_);
        ::close(master_);
    }
    const QString& Path() const { return path_; }
    // The other end of the line: what the engine writes is read here, and what is written
    // here is what the engine receives.
    int Master() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

class EngineTest : public testing::Test {
protected:
    EngineTest() : book(registry) {
        RegisterAnalyserKinds(registry);
        book.SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(2, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
    }

    void SetUp() override {
        ASSERT_FALSE(line1.Path().isEmpty());
        TDataManagerOptions o;
        o.AnswerTimeLimit = kLimit;
        o.SendPause = 5;
        o.PortName = [this](int n) { return n == 1 ? line1.Path() : line2.Path(); };
        engine = std::make_unique<TDataManager>(o);
        engine->SetAddressManager(&book);
        engine->AddObserver(&first);
        engine->AddObserver(&second);
    }

    // Hands a chunk to the engine `ms` after now, as the serial component would.
    void FeedAfter(int ms, const QByteArray& chunk) {
        QTimer::singleShot(ms, engine.get(), [this, chunk] {
            engine->ReceiveChunk(reinterpret_cast<const uint8_t*>(chunk.constData()),
                                 static_cast<uint16_t>(chunk.size()));
        });
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    TrafficCapture traffic;
    Pty line1;
    Pty line2;
    TDeviceRegistry registry;
    TAddressManager book;
    RecordingObserver first;
    RecordingObserver second;
    std::unique_ptr<TDataManager> engine;
};

using Events = std::vector<std::string>;

TEST_F(EngineTest, StartsOnPortOneOpenAndIdle) {
    EXPECT_EQ(engine->PortNumber(), 1);
    EXPECT_TRUE(engine->Active());
    EXPECT_TRUE(engine->Comm().IsOpen());
    EXPECT_EQ(engine->Comm().CommPort(), line1.Path());
    EXPECT_TRUE(engine->Idle());
    EXPECT_EQ(engine->ExchangeResult(), erNone);
}

// The line as its other end finds it: 1200 bit/s, one stop bit. (A pseudo-terminal keeps no
// parity and always 8 data bits; those are checked with the serial component's settings.)
TEST_F(EngineTest, PortIsOpenedAsAHartLine) {
    // Reopened on a line another program left at 9600 bit/s with two stop bits.
    engine->SetActive(false);
    termios before{};
    ASSERT_EQ(tcgetattr(line1.Master(), &before), 0);
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(line1.Master(), TCSANOW, &before), 0);
    engine->SetActive(true);
    termios tio{};
    ASSERT_EQ(tcgetattr(line1.Master(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B1200));
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B1200));
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
}

// The request frame reaches the other end of the line whole: six preambles, delimiter 82, the
// address 3E 01 0A 1B 2C, command 3, byte count 0 and the check byte, 82 ^ 3E ^ 01 ^ 0A ^ 1B ^
// 2C ^ 03 ^ 00 = 83.
TEST_F(EngineTest, RequestReachesTheLine) {
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    QByteArray written;
    pollfd p{line1.Master(), POLLIN, 0};
    char buffer[64];
    while (::poll(&p, 1, 200) > 0) {
        const ssize_t n = ::read(line1.Master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        written.append(buffer, n);
    }
    EXPECT_EQ(written.toHex().toUpper(), QByteArray("FFFFFFFFFFFF823E010A1B2C030083"));
}

// A pause inside an answer shorter than the line's read interval (150 ms) does not break it:
// what the device sends in bursts arrives as one answer.
TEST_F(EngineTest, AnswerWithAShortPauseInsideIsOneAnswer) {
    TDataManagerOptions o = engine->Options();
    engine.reset();
    o.AnswerTimeLimit = 2000;
    engine = std::make_unique<TDataManager>(o);
    engine->SetAddressManager(&book);
    engine->AddObserver(&first);
    const int master = line1.Master();
    const auto writeToLine = [master](const QByteArray& bytes) {
        EXPECT_EQ(::write(master, bytes.constData(), static_cast<size_t>(bytes.size())),
                  bytes.size());
    };
    QTimer::singleShot(20, engine.get(), [&] { writeToLine(kAnswer3.left(9)); });
    QTimer::singleShot(60, engine.get(), [&] { writeToLine(kAnswer3.mid(9)); });
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(traffic.Frames(QStringLiteral("Received: ")),
              QStringList{QString::fromLatin1(kAnswer3.toHex().toUpper())});
}

TEST_F(EngineTest, AnswerIsDeliveredToEveryObserverInOrder) {
    std::vector<std::string> order;
    first.onAnswer = [&](const THartAnswer&) { order.push_back("first"); };
    second.onAnswer = [&](const THartAnswer&) { order.push_back("second"); };
    FeedAfter(30, kAnswer3);
    THartAnswer answer;
    ASSERT_TRUE(engine->RequestOnce(3, 1, nullptr, 0, answer));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(answer.Address, (hart::LongAddress{0x3E, 0x01, 0x0A, 0x1B, 0x2C}));
    EXPECT_EQ(answer.Command, 3);
    EXPECT_EQ(answer.ByteCount, 4);
    EXPECT_EQ(answer.DataLength(), 2);
    EXPECT_EQ(answer.Data[0], 0x12);
    EXPECT_EQ(answer.Data[1], 0x34);
    EXPECT_EQ(answer.Data[2], 0x00);
    EXPECT_EQ(engine->ExchangeResult(), erAnswer);
    EXPECT_EQ(engine->LastCommand(), 3);
    EXPECT_EQ(engine->ExpectedAddress(), answer.Address);
    // One line per frame sent and per chunk received; the request is the 15-byte command 3
    // frame to 0A1B2C with check byte 83.
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")),
              QStringList{QStringLiteral("FFFFFFFFFFFF823E010A1B2C030083")});
    EXPECT_EQ(traffic.Frames(QStringLiteral("Received: ")),
              QStringList{QString::fromLatin1(kAnswer3.toHex().toUpper())});
    EXPECT_EQ(traffic.Lines().size(), 2);
}

TEST_F(EngineTest, SilentDeviceGivesOneTimeoutPerObserverAfterTheLastAttempt) {
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 3));
    EXPECT_EQ(first.events, Events{"timeout"});
    EXPECT_EQ(second.events, Events{"timeout"});
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")).size(), 3);
    EXPECT_EQ(engine->ExchangeResult(), erTimeout);
    EXPECT_TRUE(engine->Idle());
    EXPECT_FALSE(engine->SuppressFailures());
}

TEST_F(EngineTest, AnswerAtTheSecondAttemptIsOneDeliveryAndNoFailure) {
    FeedAfter(kLimit + 60, kAnswer3); // inside the second attempt
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(second.events, Events{"answer 3"});
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")).size(), 2);
}

TEST_F(EngineTest, DataBytesGoIntoTheFrame) {
    const uint8_t data[] = {0x01, 0x40, 0xE0, 0x00, 0x00};
    FeedAfter(20, Hex("86 3E010A1B2D 23 02 00 00"));
    EXPECT_TRUE(engine->Request(0x123, 2, data, 5, 1));
    // 0x82 3E 01 0A 1B 2D 23 01 05 01 40 E0 00 00: check byte 0x07 (XOR worked out apart from the
    // code).
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")),
              QStringList{QStringLiteral("FFFFFFFFFFFF823E010A1B2D23010501"
                                         "40E0000007")});
}

TEST_F(EngineTest, AnswerOfAnotherAddressIsDroppedAndTheExchangeWaitsOn) {
    FeedAfter(20, kOtherAnswer);
    FeedAfter(60, kAnswer3);
    THartAnswer answer;
    ASSERT_TRUE(engine->RequestOnce(3, 1, nullptr, 0, answer));
    EXPECT_EQ(answer.Address[4], 0x2C);
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(traffic.Frames(QStringLiteral("Received: ")).size(), 2); // both chunks logged
}

TEST_F(EngineTest, OnlyAnotherAddressAnsweringEndsByTheTimeLimit) {
    FeedAfter(20, kOtherAnswer);
    THartAnswer answer;
    answer.Command = 77;
    EXPECT_FALSE(engine->RequestOnce(3, 1, nullptr, 0, answer));
    EXPECT_EQ(answer.Command, 77); // untouched
    EXPECT_EQ(first.events, Events{"timeout"});
}

TEST_F(EngineTest, ChunkCutShortIsALinkError) {
    struct Case {
        const char* name;
        const char* hex;
    } cases[] = {
        {"preamble only", "FFFFFF"},
        {"cut in the address", "FF86 3E010A"},
        {"cut before the status", "FF86 3E010A1B2C 03 04"},
        {"cut in the data", "FF86 3E010A1B2C 03 10 00 00 0102"},
    };
    for (const Case& c : cases) {
        first.events.clear();
        FeedAfter(20, Hex(c.hex));
        EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1)) << c.name;
        EXPECT_EQ(first.events, Events{"link"}) << c.name;
        EXPECT_EQ(engine->ExchangeResult(), erLinkError) << c.name;
    }
}

TEST_F(EngineTest, FailuresBeforeTheLastAttemptAreNotReported) {
    FeedAfter(20, Hex("FF86 3E010A")); // attempt 1: link error, suppressed
    QTimer::singleShot(60, engine.get(), [this] { engine->RequestHangup(); }); // attempt 2
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 3)); // attempt 3 times out
    EXPECT_EQ(first.events, Events{"timeout"});
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")).size(), 3);
}

TEST_F(EngineTest, HangupEndsTheWaitAsLinkError) {
    QTimer::singleShot(20, engine.get(), [this] { engine->RequestHangup(); });
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(first.events, Events{"link"});
    EXPECT_EQ(second.events, Events{"link"});
    EXPECT_EQ(engine->ExchangeResult(), erLinkError);
}

// Between two exchanges nothing can fail: a hang-up or a damaged chunk while idle ends no
// exchange, tells no observer and leaves the last exchange's outcome as it was (a failure
// record under the previous poll's device would be a reading that never happened).
TEST_F(EngineTest, HangupOrDamagedChunkWhileIdleIsNoFailure) {
    struct Case {
        const char* name;
        std::function<void()> event;
    } cases[] = {
        {"hang-up", [this] { engine->RequestHangup(); }},
        {"damaged chunk",
         [this] {
             const QByteArray chunk = Hex("FF86 3E010A");
             engine->ReceiveChunk(reinterpret_cast<const uint8_t*>(chunk.constData()),
                                  static_cast<uint16_t>(chunk.size()));
         }},
    };
    for (const Case& c : cases) {
        first.events.clear();
        second.events.clear();
        FeedAfter(20, kAnswer3);
        ASSERT_TRUE(engine->Request(3, 1, nullptr, 0, 1)) << c.name;
        int ended = 0;
        const QMetaObject::Connection counting =
            QObject::connect(engine.get(), &TDataManager::ExchangeEnded,
                             [&ended](const TExchangeReport&) { ++ended; });
        QTimer::singleShot(30, engine.get(), c.event);
        RunFor(kLimit + 100);
        QObject::disconnect(counting);
        EXPECT_EQ(first.events, Events{"answer 3"}) << c.name;
        EXPECT_EQ(second.events, Events{"answer 3"}) << c.name;
        EXPECT_EQ(ended, 0) << c.name;
        EXPECT_EQ(engine->ExchangeResult(), erAnswer) << c.name;
        EXPECT_EQ(engine->LastExchange().Result, erAnswer) << c.name;
        EXPECT_TRUE(engine->Idle()) << c.name;
    }
}

TEST_F(EngineTest, LateAnswerIsStillDelivered) {
    THartAnswer answer;
    EXPECT_FALSE(engine->RequestOnce(3, 1, nullptr, 0, answer));
    EXPECT_EQ(first.events, Events{"timeout"});
    FeedAfter(10, kAnswer3);
    RunFor(50);
    EXPECT_EQ(first.events, (Events{"timeout", "answer 3"}));
    EXPECT_EQ(engine->ExchangeResult(), erAnswer);
    EXPECT_TRUE(engine->Idle());
}

TEST_F(EngineTest, AnswerWithAnotherCommandIsDeliveredUnchanged) {
    FeedAfter(20, Hex("FF86 3E010A1B2C FE01 02 00 00"));
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(first.answers[0].Command, 0xFE + 256);
}

TEST_F(EngineTest, RequestStartedByATimerDuringAWaitRunsAfterTheExchangeOnTheLine) {
    // The outer request is answered at 40 ms; the timer at 20 ms starts a request to the
    // silent device 2, which must wait for the outer exchange to end before it is sent.
    bool nestedResult = true;
    int sentBeforeNested = -1;
    QTimer::singleShot(20, engine.get(), [&] {
        sentBeforeNested = static_cast<int>(traffic.Frames(QStringLiteral("Sending: ")).size());
        nestedResult = engine->Request(3, 2, nullptr, 0, 1);
    });
    FeedAfter(40, kAnswer3);
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 8)); // its own result, not the nested one's
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(sentBeforeNested, 1);
    const QStringList sent = traffic.Frames(QStringLiteral("Sending: "));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("3E010A1B2C")));
    EXPECT_TRUE(sent[1].contains(QStringLiteral("3E010A1B2D")));
    EXPECT_EQ(first.events, (Events{"answer 3", "timeout"}));
    EXPECT_TRUE(engine->Idle());
}

TEST_F(EngineTest, NestedRequestDoesNotHideTheLastAttemptsFailureOfTheOuterOne) {
    // The outer request's only (last) attempt is on the line when a timer starts a two-attempt
    // request to another silent device: the outer time-out is still reported, then the nested
    // request's first attempt is not and its last one is.
    bool nestedResult = true;
    QTimer::singleShot(20, engine.get(),
                       [&] { nestedResult = engine->Request(3, 2, nullptr, 0, 2); });
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")).size(), 3u);
    EXPECT_EQ(first.events, (Events{"timeout", "timeout"}));
}

TEST_F(EngineTest, ObserverMayRequestFromAnAnswer) {
    bool inner = false;
    first.onAnswer = [&](const THartAnswer& a) {
        if (a.Command == 3) {
            EXPECT_TRUE(engine->Idle());
            FeedAfter(20, Hex("FF86 3E010A1B2C 30 03 00 00 05"));
            THartAnswer a48;
            inner = engine->RequestOnce(48, 1, nullptr, 0, a48) && a48.Data[0] == 0x05;
        }
    };
    FeedAfter(20, kAnswer3);
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(inner);
    // The second observer hears the nested answer before the outer one reaches it.
    EXPECT_EQ(second.events, (Events{"answer 48", "answer 3"}));
}

// Every answer is handled under a number of its own; a wait inside the handling (a nested
// request) belongs to no answer until the answer that arrives in it is handed on.
TEST_F(EngineTest, AnswersInHandCarryTheirOwnNumbers) {
    struct TSeen {
        uint16_t command;
        uint64_t first;  // the number the first observer saw
        uint64_t second; // the number the second observer saw
    };
    std::vector<TSeen> seen;
    uint64_t poll = 0, duringWait = 99, afterNested = 0;
    bool pollInHandDuringWait = false, pollInHandDuringNested = false;
    first.onAnswer = [&](const THartAnswer& a) {
        seen.push_back({a.Command, engine->AnswerInHand(), 0});
        if (a.Command == 48)
            pollInHandDuringNested = engine->IsAnswerInHand(poll);
        if (a.Command != 3)
            return;
        poll = engine->AnswerInHand();
        QTimer::singleShot(5, engine.get(), [&] {
            duringWait = engine->AnswerInHand();
            pollInHandDuringWait = engine->IsAnswerInHand(poll);
        });
        FeedAfter(30, Hex("FF86 3E010A1B2C 30 03 00 00 05"));
        THartAnswer a48;
        EXPECT_TRUE(engine->RequestOnce(48, 1, nullptr, 0, a48));
        afterNested = engine->AnswerInHand();
    };
    second.onAnswer = [&](const THartAnswer& a) {
        for (TSeen& s : seen)
            if (s.command == a.Command)
                s.second = engine->AnswerInHand();
    };
    EXPECT_EQ(engine->AnswerInHand(), 0u);
    FeedAfter(20, kAnswer3);
    ASSERT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 3);
    EXPECT_EQ(seen[1].command, 48);
    EXPECT_NE(seen[0].first, 0u);
    EXPECT_GT(seen[1].first, seen[0].first);
    EXPECT_EQ(seen[0].second, seen[0].first) << "one number for all observers of an answer";
    EXPECT_EQ(seen[1].second, seen[1].first);
    EXPECT_EQ(duringWait, 0u);
    EXPECT_TRUE(pollInHandDuringWait);
    EXPECT_TRUE(pollInHandDuringNested);
    EXPECT_EQ(afterNested, poll);
    // Handled to the end: nothing is in hand, and the next answer gets a new number.
    EXPECT_EQ(engine->AnswerInHand(), 0u);
    EXPECT_FALSE(engine->IsAnswerInHand(poll));
    first.onAnswer = [&](const THartAnswer&) { seen.push_back({0, engine->AnswerInHand(), 0}); };
    FeedAfter(20, kAnswer3);
    ASSERT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_GT(seen.back().first, seen[1].first);
}

// An observer that asks again after a time-out (the engine is idle by then) must not hang.
TEST_F(EngineTest, ObserverMayRequestFromATimeout) {
    struct Retrying : IDataObserver {
        TDataManager* engine = nullptr;
        int timeouts = 0;
        bool retried = false;
        void AnswerReceived(const THartAnswer&) override {}
        void LinkError() override {}
        void AnswerTimeout() override {
            if (timeouts++ == 0)
                retried = engine->Request(3, 1, nullptr, 0, 1);
        }
    } retrying;
    retrying.engine = engine.get();
    engine->AddObserver(&retrying);
    EXPECT_TRUE(engine->Idle());
    FeedAfter(kLimit + 60, kAnswer3); // answers the retry
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(retrying.retried);
    EXPECT_EQ(first.events, (Events{"timeout", "answer 3"}));
}

TEST_F(EngineTest, FailingObserverDoesNotStopTheOthers) {
    QStringList errors;
    engine->OnObserverError = [&](const QString& m) { errors << m; };
    first.onAnswer = [](const THartAnswer&) { throw std::runtime_error("broken"); };
    FeedAfter(20, kAnswer3);
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(second.events, Events{"answer 3"});
    EXPECT_EQ(errors, QStringList{QStringLiteral("broken")});
    EXPECT_TRUE(engine->Idle());
}

TEST_F(EngineTest, DeviceNumberWithoutEntrySendsNothing) {
    EXPECT_FALSE(engine->Request(3, 14, nullptr, 0, 8));
    EXPECT_TRUE(traffic.Frames(QStringLiteral("Sending: ")).isEmpty());
    EXPECT_TRUE(first.events.empty());
}

TEST_F(EngineTest, ZeroAttemptsMakeOneAttempt) {
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 0));
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")).size(), 1);
    EXPECT_EQ(first.events, Events{"timeout"});
}

TEST_F(EngineTest, PortChangeReopensUnderTheNewName) {
    engine->SetPortNumber(2);
    EXPECT_EQ(engine->PortNumber(), 2);
    EXPECT_EQ(engine->Comm().CommPort(), line2.Path());
    EXPECT_TRUE(engine->Comm().IsOpen());
    engine->SetPortNumber(2); // nothing
    EXPECT_TRUE(engine->Comm().IsOpen());
    engine->SetActive(false);
    engine->SetPortNumber(1); // stays closed
    EXPECT_FALSE(engine->Comm().IsOpen());
    EXPECT_FALSE(engine->Active());
}

TEST_F(EngineTest, FrameRefusedByAClosedPortEndsByTheTimeLimitWithoutTrafficLine) {
    TDataManagerOptions o = engine->Options();
    engine.reset();
    o.PortName = [](int n) {
        return n == 1 ? QStringLiteral("/nonexistent/port") : QStringLiteral("/nonexistent/2");
    };
    o.OpenAtCreation = false;
    engine = std::make_unique<TDataManager>(o);
    engine->SetAddressManager(&book);
    engine->AddObserver(&first);
    EXPECT_THROW(engine->SetActive(true), ECommsError);
    EXPECT_TRUE(engine->Active()); // meant to be open, but closed
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(traffic.Lines().isEmpty());
    EXPECT_EQ(first.events, Events{"timeout"});
}

TEST_F(EngineTest, EachOpeningAsksForThePortsLineControl) {
    std::map<int, comm32::TLineControl> lines;
    lines[1].Rts = comm32::TRtsMode::Keyed;
    lines[1].DelayAfterMs = 2;
    lines[2].Dtr = comm32::TDtrMode::Raised;
    TDataManagerOptions o = engine->Options();
    engine.reset();
    o.LineControl = [&lines](int n) { return lines[n]; };
    engine = std::make_unique<TDataManager>(o);
    EXPECT_TRUE(engine->Comm().IsOpen());
    EXPECT_EQ(engine->Comm().LineControl(), lines[1]);

    // Changed while open: in force from the next opening on.
    lines[1].DelayAfterMs = 7;
    EXPECT_NE(engine->Comm().LineControl(), lines[1]);
    engine->SetActive(false);
    engine->SetActive(true);
    EXPECT_EQ(engine->Comm().LineControl(), lines[1]);

    engine->SetPortNumber(2);
    EXPECT_TRUE(engine->Comm().IsOpen());
    EXPECT_EQ(engine->Comm().LineControl(), lines[2]);
}

// Quitting the application while a request waits gives the request up at once instead of
// spinning in an event loop that no longer runs. Last in this file: it leaves the thread's
// "quit" state behind, which only a new application event loop clears.
TEST_F(EngineTest, QuittingDuringAWaitGivesTheRequestUp) {
    QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 8));
    EXPECT_EQ(traffic.Frames(QStringLiteral("Sending: ")).size(), 1);
    EXPECT_TRUE(first.events.empty());
    EXPECT_TRUE(engine->Idle());
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec(); // clears the quit state for whatever runs next
}

} // namespace
