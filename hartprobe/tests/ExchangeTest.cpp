// The exchange thread over a scripted port: the request frames on the wire, how answers are
// taken apart or refused, time-out, hang-up and failures, and the options it keeps.
// Frames are written out by hand from the HART frame layout (check byte = XOR from the
// delimiter on).
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

using namespace probetest;

namespace {

// Each exchange that gets no recognised answer lasts this long, so silent cases set the running
// time. It must stay well above the 100 ms for which BlockQueuedBeforeASendDoesNotEndThatSend
// holds the exchange thread.
constexpr int kTimeoutMs = 300;

// A test queues replies in the script, calls Start, then sends. Send blocks the test thread until
// the exchange thread has finished with the request (answer, time-out, hang-up or failure), so
// events, sent frames and printed text can be checked straight after it without waiting. Replies
// are used up in order, and a send that finds none queued meets a silent device.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        PinRussian();
        // The recorded events are static and outlive a test, so what the previous test left would
        // shift the indexes used below.
        RecordingObserver::Clear();
    }
    // Starts the data manager after the options file got `ini`.
    void Start(const QByteArray& ini = QByteArray()) {
        if (!ini.isEmpty()) {
            // The inner scope closes the file, and so flushes it, before the data manager is
            // constructed and reads its options.
            QFile f(t.OptionsPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        manager = std::make_unique<TDataManager>(*t.app, FakeFactory(script), kTimeoutMs);
        manager->AddObserver(recorder);
    }
    void SendShort(uint16_t command, uint8_t polling, const QByteArray& data = QByteArray()) {
        // The polling address goes into the first of the five address bytes; the true flag marks
        // the address as short and the other four stay zero.
        manager->Send(command, TDeviceAddress{true, {polling, 0, 0, 0, 0}},
                      static_cast<int>(data.size()),
                      reinterpret_cast<const uint8_t*>(data.constData()));
    }
    void SendLong(uint16_t command, const char* address, const QByteArray& data = QByteArray()) {
        TDeviceAddress a;
        ASSERT_TRUE(ParseLongAddress(QString::fromLatin1(address), a));
        manager->Send(command, a, static_cast<int>(data.size()),
                      reinterpret_cast<const uint8_t*>(data.constData()));
    }
    QByteArray LastSent() {
        // The sent list is filled during exchanges on another thread, hence the lock. An empty
        // result means nothing has been written yet.
        std::lock_guard guard(script.mutex);
        return script.sent.empty() ? QByteArray() : script.sent.back().toHex().toUpper();
    }
    void Answer(const char* hex) {
        std::lock_guard guard(script.mutex);
        // fromHex skips characters that are not hex digits, so callers may space the fields apart.
        // The reply must be queued before the send it is meant for.
        script.replies.push_back({ReplyKind::Data, QByteArray::fromHex(hex)});
    }
    QString Ini() {
        QFile f(t.OptionsPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Members are destroyed in reverse order, so the manager goes first, while the application,
    // script and recorder it refers to still exist. Keep it declared last.
    TestApp t;
    PortScript script;
    RecordingObserver recorder;
    std::unique_ptr<TDataManager> manager;
};

TEST_F(Exchange, RequestFramesOnTheWire) {
    Start();
    const struct {
        bool isShort;
        const char* address;
        uint16_t command;
        const char* data;
        // Six preambles (the default count), delimiter 02 for short or 82 for long, address,
        // command, byte count, data, check byte. Commands above one byte go low byte first: 510 is
        // 01FE hex and is sent as FE 01. Check byte of that case: 02^05^FE^01^00 = F8.
        const char* frame;
    } cases[] = {
        {true, "00", 0, "", "FFFFFFFFFFFF0200000002"},
        {false, "3E00000000", 0, "", "FFFFFFFFFFFF823E0000000000 00BC"},
        {false, "3E010A1B2C", 3, "", "FFFFFFFFFFFF823E010A1B2C030083"},
        {true, "05", 510, "", "FFFFFFFFFFFF0205FE0100F8"},
        {false, "BE010A1B2C", 128, "02", "FFFFFFFFFFFF82BE010A1B2C800102 83"},
    };
    for (const auto& c : cases) {
        if (c.isShort)
            SendShort(c.command, static_cast<uint8_t>(QByteArray::fromHex(c.address)[0]),
                      QByteArray::fromHex(c.data));
        else
            SendLong(c.command, c.address, QByteArray::fromHex(c.data));
        // The expected text passes through fromHex and back, which drops the spaces used for
        // grouping in the table.
        EXPECT_EQ(LastSent(), QByteArray::fromHex(c.frame).toHex().toUpper()) << c.frame;
    }
    // Each silent request ended with the time-out before the next was handed over.
    const QStringList events = RecordingObserver::Events();
    // Five requests, each giving a "sent" and a "timeout" event.
    ASSERT_EQ(events.size(), 10);
    EXPECT_EQ(events[0], QStringLiteral("sent 0 FFFFFFFFFFFF0200000002 0 short"));
    EXPECT_EQ(events[1], QStringLiteral("timeout"));
    EXPECT_EQ(events[9], QStringLiteral("timeout"));
    EXPECT_EQ(script.opens, 1); // opened by the first send, then kept open
    EXPECT_TRUE(manager->PortOpened());
}

TEST_F(Exchange, PreamblesAndLastRequest) {
    Start();
    manager->SetPreambles(2);
    EXPECT_TRUE(Ini().contains(QStringLiteral("PreamblesCount=2")));
    // With no preambles the frame starts at the delimiter, which the next comparison relies on.
    manager->SetPreambles(0);
    SendLong(1, "3E010A1B2C", QByteArray::fromHex("0102"));
    EXPECT_EQ(LastSent(), QByteArray("823E010A1B2C0102010280"));
    EXPECT_FALSE(manager->LastShort());
    EXPECT_EQ(manager->LastCommand(), 1);
    EXPECT_EQ(manager->LastDataLength(), 2);
    EXPECT_EQ(manager->LastData()[1], 2);
    // A send also stores its address as the new default, in memory and in the options file. Long
    // and short addresses are kept apart, so the short send below does not replace this one.
    EXPECT_EQ(manager->LongAddress().Text(), QStringLiteral("3E010A1B2C"));
    EXPECT_TRUE(Ini().contains(QStringLiteral("DefAddress=3E010A1B2C")));
    SendShort(0, 7);
    EXPECT_TRUE(manager->LastShort());
    EXPECT_EQ(manager->ShortAddress().Text(), QStringLiteral("7"));
    EXPECT_TRUE(Ini().contains(QStringLiteral("DefShortAddress=7")));
}

TEST_F(Exchange, AnswersTakenApart) {
    Start();
    Answer("FFFFFFFFFF0600000E0000FE3E010505010209000A1B2CFE"); // 12 data bytes
    SendShort(0, 0);
    // The check byte is reported as received, not compared: this block XORs to 10, carries 11, and
    // is still delivered with cs=11.
    Answer("06 03 00 04 00 00 AA BB 11"); // no preamble, another polling address: accepted
    SendShort(0, 0);
    Answer("FFFF 86 3E010A1B2C FE01 02 40 00 55"); // two-byte command, byte count 2
    SendLong(510, "3E010A1B2C");
    // The all-zero long address acts as a wildcard. With any other long address the answer must
    // match, as the 2D/2C case in UnrecognisedBlocksEndWithTheTimeOut shows.
    Answer("FF 86 0102030405 03 02 00 00 66"); // any address after the all-zero address
    SendLong(3, "0000000000");
    const QStringList e = RecordingObserver::Events();
    // Four exchanges of two events each, so the answers sit at the odd indexes.
    ASSERT_EQ(e.size(), 8);
    // The byte count includes the two status bytes: bc=14 leaves 12 data bytes, and bc=2 in the
    // later answers leaves none.
    EXPECT_EQ(e[1], QStringLiteral("answer pre=5 addr=0 cmd=0 bc=14 st=0000 "
                                   "data=FE3E010505010209000A1B2C cs=fe"));
    EXPECT_EQ(e[3], QStringLiteral("answer pre=0 addr=3 cmd=0 bc=4 st=0000 data=AABB cs=11"));
    EXPECT_EQ(e[5],
              QStringLiteral("answer pre=2 addr=3E010A1B2C cmd=510 bc=2 st=4000 data= cs=55"));
    EXPECT_EQ(e[7], QStringLiteral("answer pre=1 addr=0102030405 cmd=3 bc=2 st=0000 data= cs=66"));
}

TEST_F(Exchange, ByteCountBeyondTheDataHeld) {
    Start();
    // Byte count 30: 26 data bytes are kept and the next byte is the check byte.
    Answer("FF 06 00 03 1E 0000 "
           "0102030405060708090A0B0C0D0E0F101112131415161718191A 77 1B1C");
    // Byte count 30 would mean 28 data bytes, which would take 77 and 1B as data and 1C as the
    // check byte. The limit of 26 makes 77 the check byte, and the last two bytes are ignored.
    SendShort(3, 0);
    const QStringList e = RecordingObserver::Events();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1], QStringLiteral("answer pre=1 addr=0 cmd=3 bc=30 st=0000 data="
                                   "0102030405060708090A0B0C0D0E0F101112131415161718191A cs=77"));
}

TEST_F(Exchange, UnrecognisedBlocksEndWithTheTimeOut) {
    Start();
    const char* blocks[] = {
        "FFFFFFFFFF 06 83 00 02 0000 85", // polling address 3 configured, the master bit set
        "FFFFFFFFFF 06 03 00 04 0000 AA", // ends before the check byte
        "FFFFFFFF",                       // preamble only
    };
    for (const char* block : blocks) {
        RecordingObserver::Clear();
        Answer(block);
        SendShort(0, 3);
        // An unrecognised block does not end the exchange: the sender goes on waiting, and the
        // only events are "sent" and "timeout".
        EXPECT_EQ(RecordingObserver::Events().size(), 2);
        EXPECT_EQ(RecordingObserver::Events().value(1), QStringLiteral("timeout")) << block;
        // The whole block is printed, preambles included. Printed text is not cleared between
        // rounds, so the check looks for this line anywhere in it.
        const QString line = QStringLiteral(": Поступившие данные не распознаны: ") +
                             QString::fromLatin1(QByteArray::fromHex(block).toHex().toUpper()) +
                             u'\n';
        EXPECT_TRUE(t.out.Text().contains(line)) << t.out.Text().toStdString();
    }
    EXPECT_TRUE(t.out.Text().startsWith(QStringLiteral("Ошибка: ")));
    // A long request to another device: its answer is not taken.
    RecordingObserver::Clear();
    // Only the last address byte differs from the request, 2D against 2C, which is enough to
    // refuse the answer.
    Answer("FF 86 3E010A1B2D 00 02 0000 00");
    SendLong(0, "3E010A1B2C");
    EXPECT_EQ(RecordingObserver::Events().value(1), QStringLiteral("timeout"));
}

TEST_F(Exchange, HangupWriteRefusedAndOpenFailureEndTheExchange) {
    Start();
    {
        // The lock is held only in this block. It has to be released before the send, which waits
        // for an exchange that uses the same script.
        std::lock_guard guard(script.mutex);
        script.replies.push_back({ReplyKind::Hangup, {}});
    }
    SendShort(0, 0);
    EXPECT_EQ(RecordingObserver::Events().value(1), QStringLiteral("rejected"));

    script.refuseWrite = true;
    RecordingObserver::Clear();
    SendShort(0, 0); // returns at once
    // The "sent" event comes only after a successful write, so a refused write leaves no event at
    // all, just the printed error.
    EXPECT_TRUE(RecordingObserver::Events().isEmpty());
    EXPECT_TRUE(
        t.out.Text().endsWith(QStringLiteral("Ошибка: Не удалось записать данные в порт\n")));
}

TEST_F(Exchange, AfterAHangupTheNextSendReopensThePort) {
    Start();
    {
        std::lock_guard guard(script.mutex);
        script.replies.push_back({ReplyKind::Hangup, {}});
    }
    SendShort(0, 0);
    EXPECT_EQ(RecordingObserver::Events().value(1), QStringLiteral("rejected"));
    EXPECT_EQ(script.opens, 1);

    // The line is still away: the reopening fails, is reported and ends this send.
    script.failOpen = true;
    RecordingObserver::Clear();
    SendShort(0, 0);
    EXPECT_TRUE(RecordingObserver::Events().isEmpty());
    EXPECT_TRUE(t.out.Text().endsWith(QStringLiteral("Ошибка: Ошибка открытия порта\n")));

    // Back again: the next send reopens and is answered; after that the port stays open.
    script.failOpen = false;
    Answer("FF 06 00 00 02 0000 04");
    SendShort(0, 0);
    Answer("FF 06 00 00 02 0000 04");
    SendShort(0, 0);
    const QStringList events = RecordingObserver::Events();
    // Events were cleared before the failed send, which added none, so these are two "sent" and
    // "answer" pairs.
    ASSERT_EQ(events.size(), 4) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("answer")));
    EXPECT_TRUE(events[3].startsWith(QStringLiteral("answer")));
    // Only successful openings are counted: the first one and the one after the line came back.
    EXPECT_EQ(script.opens, 2);
    EXPECT_EQ(script.closes, 2); // before each of the two reopenings
    // The send that hung up and the two answered ones; the failed reopening wrote nothing.
    EXPECT_EQ(script.sent.size(), 3u);
}

TEST_F(Exchange, FrameTooLongForTheSerialComponentIsRefused) {
    Start();
    // A short command 0 frame is the preambles and 5 bytes: 65530 preambles make the longest
    // frame the component takes (65535 bytes); one more is refused, and so is the largest
    // count, without building the frame.
    const struct {
        int preambles;
        const char* refusal;
    } cases[] = {
        {65530, nullptr},
        {65531, "Ошибка: Кадр запроса слишком длинный (65536 байт)\n"},
        {2147483647, "Ошибка: Кадр запроса слишком длинный (2147483652 байт)\n"},
    };
    for (const auto& c : cases) {
        manager->SetPreambles(c.preambles);
        const size_t sentBefore = script.sent.size();
        SendShort(0, 0);
        if (c.refusal) {
            EXPECT_EQ(script.sent.size(), sentBefore) << c.preambles;
            EXPECT_TRUE(t.out.Text().endsWith(QString::fromUtf8(c.refusal))) << c.preambles;
        } else {
            ASSERT_EQ(script.sent.size(), sentBefore + 1);
            EXPECT_EQ(script.sent.back().size(), 65535);
        }
    }
}

TEST_F(Exchange, WorkQueuedBeforeTheEndIsCarriedOutInOrder) {
    Start();
    manager->SetPort(3);
    manager->SetPort(4);
    manager->SetPort(3);
    // Destroying the manager waits for its thread, which first works through the queue. After this
    // the names can be read without a lock.
    manager.reset();
    // COM1 comes from the default port number. The two requests for port 3 are not merged, and the
    // last request decides the stored number.
    EXPECT_EQ(script.names, QStringList({QStringLiteral("COM1"), QStringLiteral("COM3"),
                                         QStringLiteral("COM4"), QStringLiteral("COM3")}));
    EXPECT_TRUE(Ini().contains(QStringLiteral("PortNum=3\n")));
}

TEST_F(Exchange, OpenFailureReleasesTheSender) {
    // Set before the manager exists, so that the very first opening fails.
    script.failOpen = true;
    Start();
    SendShort(0, 0);
    EXPECT_EQ(t.out.Text(), QStringLiteral("Ошибка: Ошибка открытия порта\n"));
    EXPECT_TRUE(RecordingObserver::Events().isEmpty());
    // PortOpened is true although the opening failed, so it does not prove that the line is
    // usable.
    EXPECT_TRUE(manager->PortOpened()); // a failed start is not retried
}

TEST_F(Exchange, BlockWithNoRequestPendingIsReported) {
    Start();
    Answer("FF 06 00 00 02 0000 04");
    SendShort(0, 0);
    RecordingObserver::Clear();
    // The call is queued to the port's own thread and returns at once, so the loop below polls for
    // the event, for about one second at most.
    QMetaObject::invokeMethod(script.port, [this] {
        script.port->OnData(QByteArray::fromHex("FF 06 00 01 02 0000 05"));
    });
    for (int i = 0; i < 200 && RecordingObserver::Events().isEmpty(); ++i)
        QThread::msleep(5);
    EXPECT_EQ(RecordingObserver::Events(),
              QStringList({QStringLiteral("answer pre=1 addr=0 cmd=1 bc=2 st=0000 data= cs=05")}));
}

TEST_F(Exchange, BlockQueuedBeforeASendDoesNotEndThatSend) {
    Start();
    Answer("FF 06 00 00 02 0000 04");
    SendShort(0, 0);
    RecordingObserver::Clear();
    // An unrequested block is delivered while the next send item waits behind it in the
    // exchange thread's queue; the send must still wait for its own exchange (here the
    // time-out of a silent device).
    QMetaObject::invokeMethod(script.port, [this] {
        QThread::msleep(100);
        script.port->OnData(QByteArray::fromHex("FF 06 00 01 02 0000 05"));
    });
    SendShort(0, 0);
    const QStringList events = RecordingObserver::Events();
    // Had the unrequested answer released the sender, Send would have returned early and the
    // "timeout" event would not be here yet.
    ASSERT_EQ(events.size(), 3) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("answer")));
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("sent 0")));
    EXPECT_EQ(events[2], QStringLiteral("timeout"));
}

TEST_F(Exchange, OptionsAtStartUp) {
    Start("[common]\nShortFrame=True\nDefAddress=0a1b2c3d4e\nDefShortAddress=5\n"
          "PreamblesCount=3\nPortNum=4\n");
    EXPECT_TRUE(manager->ShortFrame());
    // The address is read in either letter case and given back in upper case.
    EXPECT_EQ(manager->LongAddress().Text(), QStringLiteral("0A1B2C3D4E"));
    EXPECT_EQ(manager->ShortAddress().Text(), QStringLiteral("5"));
    EXPECT_EQ(manager->Preambles(), 3);
    SendShort(0, 1);
    // Three preambles from the options, then 02^01^00^00 = 03. The polling address passed to the
    // send is used, not the stored default 5.
    EXPECT_EQ(LastSent(), QByteArray("FFFFFF0201000003"));
    EXPECT_EQ(script.names, QStringList({QStringLiteral("COM4")}));

    manager->SetPort(7);
    // The port change is queued ahead of this send, so once the send returns the change has been
    // carried out and can be checked.
    SendShort(0, 1);
    EXPECT_EQ(script.names, QStringList({QStringLiteral("COM4"), QStringLiteral("COM7")}));
    EXPECT_TRUE(Ini().contains(QStringLiteral("PortNum=7")));
    manager->SetShortFrame(false);
    EXPECT_TRUE(Ini().contains(QStringLiteral("ShortFrame=False")));
}

TEST_F(Exchange, DefaultsWhenOptionsAreAbsentOrUnusable) {
    // The long address has two bytes instead of five, and 16 lies beyond the polling range 0 to
    // 15. Both fall back to their defaults without an error.
    Start("[common]\nDefAddress=0A1B\nDefShortAddress=16\n");
    EXPECT_FALSE(manager->ShortFrame());
    EXPECT_EQ(manager->LongAddress().Text(), QStringLiteral("3E00000000"));
    EXPECT_EQ(manager->ShortAddress().Text(), QStringLiteral("0"));
    EXPECT_EQ(manager->Preambles(), 6);
    manager.reset(); // the thread has written the port number once
    EXPECT_TRUE(Ini().contains(QStringLiteral("PortNum=1")));
    EXPECT_EQ(script.names, QStringList({QStringLiteral("COM1")}));
}

TEST_F(Exchange, PortZeroKeepsTheComponentsPort) {
    Start("[common]\nPortNum=0\n");
    // Ending the thread first gives the checks below their meaning: an empty name list read
    // earlier could just mean that the thread had not got that far.
    manager.reset();
    EXPECT_TRUE(script.names.isEmpty());
    EXPECT_FALSE(Ini().contains(QStringLiteral("PortNum=1")));
}

TEST_F(Exchange, UnusableStartUpOptionsAreRefused) {
    // In contrast to bad addresses, which fall back to defaults, an unreadable flag or count or a
    // negative count makes the constructor throw.
    const char* const inis[] = {"[common]\nShortFrame=Maybe\n", "[common]\nPreamblesCount=x\n",
                                "[common]\nPreamblesCount=-1\n"};
    for (const char* ini : inis) {
        QFile f(t.OptionsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
        // Closed before the constructor runs, so that the text is in the file when the options are
        // read.
        f.close();
        EXPECT_THROW(TDataManager(*t.app, FakeFactory(script), kTimeoutMs), EProbeError) << ini;
    }
}

} // namespace
