// The transaction engine over a scripted port: what reaches the line, retries, the time limit,
// hang-ups, failed openings and answers that arrive broken up or after noise. The frames are
// laid out here from the HART data-link layer, apart from the engine's frame code.
#include "AddressManager.h"
#include "DeviceKinds.h"
#include "EngineTestSupport.h"
#include "ScriptedPort.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

constexpr int kLimit = 50; // answer time limit of these tests, ms

using Events = std::vector<std::string>;

// The unique (long) addresses of the two analysers of the address book below.
const QByteArray kAddress1 = Hex("3E 01 0A 1B 2C");
const QByteArray kAddress2 = Hex("3E 01 0A 1B 2D");

// The check byte: the XOR of every byte from the delimiter on.
char CheckByte(const QByteArray& body) {
    char check = 0;
    for (const char c : body)
        check = static_cast<char>(check ^ c);
    return check;
}

// Delimiter, address, command, byte count, the counted bytes and the check byte.
QByteArray Body(uint8_t delimiter, const QByteArray& address, uint8_t command,
                const QByteArray& counted) {
    QByteArray body;
    body += static_cast<char>(delimiter);
    body += address;
    body += static_cast<char>(command);
    body += static_cast<char>(counted.size());
    body += counted;
    return body + CheckByte(body);
}

// A master's request in a long frame (delimiter 82), without its preambles.
QByteArray RequestBody(const QByteArray& address, uint8_t command, const QByteArray& data) {
    return Body(0x82, address, command, data);
}

// A field device's answer in a long frame (delimiter 86): three preambles, the response code
// and the device status before the data.
QByteArray Answer(const QByteArray& address, uint8_t command, const QByteArray& data,
                  uint8_t responseCode = 0, uint8_t deviceStatus = 0) {
    QByteArray counted;
    counted += static_cast<char>(responseCode);
    counted += static_cast<char>(deviceStatus);
    counted += data;
    return QByteArray(3, '\xFF') + Body(0x86, address, command, counted);
}

const QByteArray kAnswer3 = Answer(kAddress1, 3, Hex("12 34"));

// The frame without its preambles; `preambles` is how many FF bytes led it.
QByteArray WithoutPreambles(const QByteArray& frame, int& preambles) {
    preambles = 0;
    while (preambles < frame.size() && frame[preambles] == '\xFF')
        ++preambles;
    return frame.mid(preambles);
}

class EngineOverPort : public testing::Test {
protected:
    EngineOverPort() : book(registry) {
        RegisterAnalyserKinds(registry);
        book.SetItem(1, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        book.SetItem(2, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
        options.AnswerTimeLimit = kLimit;
        options.SendPause = 0;
        options.OpenPause = 0;
        options.PortName = [](int n) { return QStringLiteral("line %1").arg(n); };
    }

    // A new engine on a new port that `prepare` may script before the engine opens it.
    void Make(const std::function<void(TScriptedPort&)>& prepare = {}) {
        engine.reset();
        auto owned = std::make_unique<TScriptedPort>();
        port = owned.get();
        if (prepare)
            prepare(*port);
        engine = std::make_unique<TDataManager>(std::move(owned), options);
        engine->SetAddressManager(&book);
        engine->AddObserver(&first);
        engine->AddObserver(&second);
        QObject::connect(engine.get(), &TDataManager::ExchangeEnded,
                         [this](const TExchangeReport& r) { ended.push_back(r.Result); });
    }

    void SetUp() override { Make(); }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    TrafficCapture traffic;
    TDeviceRegistry registry;
    TAddressManager book;
    TDataManagerOptions options;
    RecordingObserver first;
    RecordingObserver second;
    std::vector<TExchangeResult> ended;
    TScriptedPort* port = nullptr; // owned by the engine
    std::unique_ptr<TDataManager> engine;
};

TEST_F(EngineOverPort, RequestGoesOutAsOneHartFrame) {
    const struct {
        const char* name;
        uint16_t command;
        int device;
        QByteArray data;
        QByteArray address;
    } cases[] = {
        {"identity read, no data", 0, 1, {}, kAddress1},
        {"primary variable of the second analyser", 1, 2, {}, kAddress2},
        {"command 3", 3, 1, {}, kAddress1},
        {"write with data", 35, 2, Hex("01 40 E0 00 00 00 00 00 00"), kAddress2},
    };
    for (const auto& c : cases) {
        const std::size_t before = port->Sent().size();
        engine->Request(c.command, c.device, reinterpret_cast<const uint8_t*>(c.data.constData()),
                        static_cast<int>(c.data.size()), 1);
        ASSERT_EQ(port->Sent().size(), before + 1) << c.name;
        int preambles = 0;
        const QByteArray body = WithoutPreambles(port->Sent().back(), preambles);
        // A master sends at least five preambles for the modem to lock on.
        EXPECT_GE(preambles, 5) << c.name;
        EXPECT_EQ(body.toHex(' '),
                  RequestBody(c.address, static_cast<uint8_t>(c.command), c.data).toHex(' '))
            << c.name;
    }
}

TEST_F(EngineOverPort, AnswerInOneChunkReachesEveryObserver) {
    port->QueueReply({Chunk(Answer(kAddress1, 3, Hex("12 34 56"), 0x00, 0x40))});
    THartAnswer answer;
    ASSERT_TRUE(engine->RequestOnce(3, 1, nullptr, 0, answer));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(second.events, Events{"answer 3"});
    EXPECT_EQ(answer.Command, 3);
    EXPECT_EQ(answer.DataLength(), 3);
    EXPECT_EQ(answer.Data[2], 0x56);
    EXPECT_EQ(answer.DeviceStatus, 0x40);
    EXPECT_EQ(ended, std::vector<TExchangeResult>{erAnswer});
}

// An attempt that fails is repeated up to the request's count; only the request's end is
// reported, once.
TEST_F(EngineOverPort, AttemptsAreRepeatedUntilAnAnswer) {
    const struct {
        const char* name;
        int attempts;
        int answeredAt; // 0: never
        int sent;
        Events events;
    } cases[] = {
        {"one attempt, silence", 1, 0, 1, {"timeout"}},
        {"three attempts, silence", 3, 0, 3, {"timeout"}},
        {"zero attempts make one", 0, 0, 1, {"timeout"}},
        {"answer at the first", 3, 1, 1, {"answer 3"}},
        {"answer at the second", 3, 2, 2, {"answer 3"}},
        {"answer at the last", 5, 5, 5, {"answer 3"}},
    };
    for (const auto& c : cases) {
        Make([&c](TScriptedPort& p) {
            for (int i = 1; i < c.answeredAt; ++i)
                p.QueueReply({}); // silence
            if (c.answeredAt > 0)
                p.QueueReply({Chunk(kAnswer3)});
        });
        first.events.clear();
        second.events.clear();
        std::vector<int> attempts;
        TRequestControl control;
        control.OnAttempt = [&attempts](int attempt, int) { attempts.push_back(attempt); };
        EXPECT_EQ(engine->Request(3, 1, nullptr, 0, c.attempts, &control), c.answeredAt > 0)
            << c.name;
        EXPECT_EQ(static_cast<int>(port->Sent().size()), c.sent) << c.name;
        EXPECT_EQ(static_cast<int>(attempts.size()), c.sent) << c.name;
        EXPECT_EQ(attempts.empty() ? 0 : attempts.back(), c.sent) << c.name;
        EXPECT_EQ(first.events, c.events) << c.name;
        EXPECT_EQ(second.events, c.events) << c.name;
        EXPECT_EQ(static_cast<int>(ended.size()), c.sent) << c.name << ": one end per attempt";
        ended.clear();
    }
}

TEST_F(EngineOverPort, TimeoutIsReportedOnceAfterTheLastAttempt) {
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 3));
    RunFor(4 * kLimit); // a second report would come by now
    EXPECT_EQ(first.events, Events{"timeout"});
    EXPECT_EQ(second.events, Events{"timeout"});
    EXPECT_EQ(ended, (std::vector<TExchangeResult>{erTimeout, erTimeout, erTimeout}));
    EXPECT_EQ(engine->ExchangeResult(), erTimeout);
    EXPECT_TRUE(engine->Idle());
}

TEST_F(EngineOverPort, HangupMidExchangeIsALinkErrorAndTheNextFrameReopens) {
    port->QueueReply({Hangup()});
    port->QueueReply({Chunk(kAnswer3)});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(first.events, Events{"link"});
    EXPECT_EQ(second.events, Events{"link"});
    EXPECT_EQ(engine->ExchangeResult(), erLinkError);
    EXPECT_EQ(engine->PortState(), TPortState::Lost);
    EXPECT_EQ(engine->PortFailure(), QStringLiteral("линия оборвалась"));

    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(port->Openings(), (QStringList{QStringLiteral("line 1"), QStringLiteral("line 1")}));
    EXPECT_EQ(port->Closings(), 1);
    EXPECT_EQ(engine->PortState(), TPortState::Open);
    EXPECT_EQ(first.events, (Events{"link", "answer 3"}));
}

TEST_F(EngineOverPort, HangupOnAnEarlierAttemptIsNotReported) {
    port->QueueReply({Hangup()});
    port->QueueReply({Chunk(kAnswer3)});
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 2));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(port->Openings().size(), 2);
    EXPECT_EQ(ended, (std::vector<TExchangeResult>{erLinkError, erAnswer}));
}

TEST_F(EngineOverPort, FailedOpeningAtCreationPassesToTheCaller) {
    const QString message = QStringLiteral("Ошибка открытия порта\nline 1: нет такого файла");
    try {
        Make([&message](TScriptedPort& p) { p.FailOpens(1, message); });
        ADD_FAILURE() << "the engine was made on a port that did not open";
    } catch (const ECommsError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST_F(EngineOverPort, FailedOpeningLeavesThePortClosedWithItsMessage) {
    options.OpenAtCreation = false;
    const QString message = QStringLiteral("Ошибка открытия порта\nline 1: занят");
    Make([&message](TScriptedPort& p) { p.FailOpens(1, message); });
    EXPECT_THROW(engine->SetActive(true), ECommsError);
    EXPECT_TRUE(engine->Active()); // meant to be open
    EXPECT_EQ(engine->PortState(), TPortState::Closed);
    EXPECT_EQ(engine->PortFailure(), message);
    // Nothing goes out; the exchange ends by the time limit.
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(port->Sent().empty());
    EXPECT_EQ(first.events, Events{"timeout"});

    engine->SetActive(false);
    engine->SetActive(true);
    EXPECT_EQ(engine->PortState(), TPortState::Open);
    EXPECT_TRUE(engine->PortFailure().isEmpty());
}

// A port that does not open again after a hang-up: the frame goes nowhere and ends by the
// time limit; the next frame tries again.
TEST_F(EngineOverPort, FailedReopeningAfterAHangupIsTriedAgainAtTheNextFrame) {
    port->QueueReply({Hangup()});
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    port->FailOpens(1, QStringLiteral("Ошибка открытия порта\nline 1: нет устройства"));
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(port->Sent().size(), 1u);
    EXPECT_EQ(engine->PortState(), TPortState::Lost);
    EXPECT_EQ(first.events, (Events{"link", "timeout"}));

    port->QueueReply({Chunk(kAnswer3)});
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_EQ(port->Sent().size(), 2u);
    EXPECT_EQ(engine->PortState(), TPortState::Open);
}

// The serial component joins what arrives without a pause into one chunk; an answer broken
// by a longer pause reaches the engine as pieces. The first piece is an answer cut short: the
// attempt ends as a link error, and the rest, no answer by itself, is dropped.
TEST_F(EngineOverPort, AnswerInPiecesEndsTheAttemptAsALinkError) {
    const struct {
        const char* name;
        int cut; // bytes of the answer in the first piece
    } cases[] = {
        {"cut in the address", 3 + 1 + 3},
        {"cut before the status", 3 + 1 + 5 + 1 + 1},
        {"cut in the data", static_cast<int>(kAnswer3.size()) - 2},
    };
    for (const auto& c : cases) {
        first.events.clear();
        ended.clear();
        port->QueueReply({Chunk(kAnswer3.left(c.cut)), Chunk(kAnswer3.mid(c.cut))});
        EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1)) << c.name;
        RunFor(2 * kLimit);
        EXPECT_EQ(first.events, Events{"link"}) << c.name;
        EXPECT_EQ(ended, std::vector<TExchangeResult>{erLinkError}) << c.name;
        EXPECT_EQ(engine->ExchangeResult(), erLinkError) << c.name;
    }
}

TEST_F(EngineOverPort, AnswerInPiecesIsAskedForAgain) {
    port->QueueReply({Chunk(kAnswer3.left(8)), Chunk(kAnswer3.mid(8))});
    port->QueueReply({Chunk(kAnswer3)});
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 2));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(port->Sent().size(), 2u);
}

// Bytes before the answer in the same chunk: more preambles are preambles; anything else
// makes the chunk no answer to the request, which then waits on for its time limit.
TEST_F(EngineOverPort, BytesBeforeTheAnswer) {
    const struct {
        const char* name;
        QByteArray before;
        bool answered;
    } cases[] = {
        {"seventeen more preambles", QByteArray(17, '\xFF'), true},
        {"a stray zero", Hex("00"), false},
        {"noise", Hex("5A A5 13"), false},
    };
    for (const auto& c : cases) {
        first.events.clear();
        port->QueueReply({Chunk(c.before + kAnswer3)});
        EXPECT_EQ(engine->Request(3, 1, nullptr, 0, 1), c.answered) << c.name;
        EXPECT_EQ(first.events, c.answered ? Events{"answer 3"} : Events{"timeout"}) << c.name;
    }
}

TEST_F(EngineOverPort, NoiseBeforeTheAnswerIsOvercomeByTheNextAttempt) {
    port->QueueReply({Chunk(Hex("00") + kAnswer3)});
    port->QueueReply({Chunk(kAnswer3)});
    EXPECT_TRUE(engine->Request(3, 1, nullptr, 0, 2));
    EXPECT_EQ(first.events, Events{"answer 3"});
    EXPECT_EQ(ended, (std::vector<TExchangeResult>{erTimeout, erAnswer}));
}

// Answers queued on the line are taken one per exchange, in order.
TEST_F(EngineOverPort, QueuedRepliesGoToTheirExchangesInOrder) {
    port->QueueReply({Chunk(Answer(kAddress1, 1, Hex("05 41 00 00 00")))});
    port->QueueReply({});
    port->QueueReply({Chunk(Answer(kAddress2, 3, Hex("01")))});
    EXPECT_TRUE(engine->Request(1, 1, nullptr, 0, 1));
    EXPECT_FALSE(engine->Request(3, 1, nullptr, 0, 1));
    EXPECT_TRUE(engine->Request(3, 2, nullptr, 0, 1));
    EXPECT_EQ(first.events, (Events{"answer 1", "timeout", "answer 3"}));
    ASSERT_EQ(first.answers.size(), 2u);
    EXPECT_EQ(first.answers[1].Address[4], 0x2D);
}

// What the line had not delivered when the port closed does not reach the engine after a
// reopening.
TEST_F(EngineOverPort, ClosingDropsWhatTheLineHadNotDelivered) {
    port->QueueReply({Chunk(kAnswer3)});
    engine->SendFrame(3, hart::LongAddress{0x3E, 0x01, 0x0A, 0x1B, 0x2C}, nullptr, 0);
    engine->SetActive(false);
    engine->SetActive(true);
    RunFor(2 * kLimit);
    EXPECT_TRUE(first.answers.empty());
}

TEST_F(EngineOverPort, PortChangeOpensTheNewName) {
    engine->SetPortNumber(2);
    EXPECT_EQ(port->PortName(), QStringLiteral("line 2"));
    EXPECT_EQ(port->Openings(), (QStringList{QStringLiteral("line 1"), QStringLiteral("line 2")}));
    EXPECT_TRUE(port->IsOpen());
}

TEST_F(EngineOverPort, EachOpeningTakesThePortsLineControl) {
    std::map<int, comm32::TLineControl> lines;
    lines[1].Rts = comm32::TRtsMode::Keyed;
    lines[2].Dtr = comm32::TDtrMode::Raised;
    options.LineControl = [&lines](int n) { return lines[n]; };
    Make();
    EXPECT_EQ(port->LineControl(), lines[1]);
    engine->SetPortNumber(2);
    EXPECT_EQ(port->LineControl(), lines[2]);
}

} // namespace
