// hartprobe --scan over a scripted port: the requests it sends with the program's own preamble
// count, the list it prints from literal answers, the options it leaves alone, and a port that
// cannot be opened. Answer frames are written out by hand (check byte = XOR from the delimiter
// on).
#include "LineScan.h"
#include "ProbeScan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

using namespace probetest;

namespace {

constexpr int kTimeoutMs = 200;

class ProbeScan : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        PinRussian();
    }
    void WriteIni(const QByteArray& ini) {
        QFile f(t.OptionsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    void Reply(const char* hex) {
        std::lock_guard guard(script.mutex);
        if (hex)
            script.replies.push_back({ReplyKind::Data, QByteArray::fromHex(hex)});
        else
            script.replies.push_back({ReplyKind::Silent, {}});
    }
    int Run() {
        TDataManager manager(*t.app, FakeFactory(script), kTimeoutMs);
        return RunLineScan(*t.app, manager);
    }
    QStringList Sent() {
        std::lock_guard guard(script.mutex);
        QStringList frames;
        for (const QByteArray& f : script.sent)
            frames << QString::fromLatin1(f.toHex().toUpper());
        return frames;
    }
    QString Ini() {
        QFile f(t.OptionsPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TestApp t;
    PortScript script;
};

TEST_F(ProbeScan, ListsWhatAnswersAndAsksTheAnalysersForTheirUnit) {
    WriteIni("[common]\r\nPreamblesCount=3\r\nDefShortAddress=7\r\n");
    for (int address = 0; address < 16; ++address) {
        if (address == 0) // ЛМ-310 0A1B2C
            Reply("FFFFFFFFFF0600000E0000FE3E010505010209000A1B2CFE");
        else if (address == 1) // ЛМ-320 0A1B2D
            Reply("FFFFFFFFFF0601000E0000FE3E010505010309000A1B2DFF");
        else if (address == 5) // manufacturer 26, device type 06, identifier 123456
            Reply("FFFFFFFFFF0605000E0000FE2606050503010800123456A9");
        else
            Reply(nullptr);
    }
    // Command 3: loop current 12.0, unit 59 (pH) / 253 (pNa), 7.0, 32 (°C), 25.0, two unused.
    Reply("FFFFFFFFFF863E010A1B2C031A0000414000003B40E000002041C80000FA7FC00000FA7FC00000AE");
    Reply("FFFFFFFFFF863E010A1B2D031A000041400000FD40E000002041C80000FA7FC00000FA7FC0000069");

    EXPECT_EQ(Run(), 0);

    const QStringList sent = Sent();
    ASSERT_EQ(sent.size(), 18);
    EXPECT_EQ(sent[0], "FFFFFF0200000002");
    EXPECT_EQ(sent[5], "FFFFFF0205000007");
    EXPECT_EQ(sent[15], "FFFFFF020F00000D");
    EXPECT_EQ(sent[16], "FFFFFF823E010A1B2C030083");
    EXPECT_EQ(sent[17], "FFFFFF823E010A1B2D030082");

    EXPECT_EQ(t.out.Text(),
              linescan::DurationNote() +
                  "\n"
                  "Адрес опроса  Серийный номер  Тип прибора\n"
                  "0             0A1B2C          ЛМ-310\n"
                  "1             0A1B2D          ЛМ-320\n"
                  "5             123456          другой прибор HART (изготовитель 0x26, тип 0x06)\n"
                  "Найдено приборов: 3\n");
    // The scan's addresses do not become the defaults of the console prompts.
    EXPECT_TRUE(Ini().contains("DefShortAddress=7"));
    EXPECT_FALSE(Ini().contains("DefAddress"));
}

TEST_F(ProbeScan, SilentLineListsNothing) {
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Sent().size(), 16);
    EXPECT_EQ(t.out.Text(), linescan::DurationNote() + "\nНайдено приборов: 0\n");
}

TEST_F(ProbeScan, PortThatCannotBeOpenedEndsTheScanWithAnError) {
    {
        std::lock_guard guard(script.mutex);
        script.failOpen = true;
    }
    // The progress as a terminal would show it, in one stream with the messages.
    t.app->SetProgressOutput([this](const QByteArray& b) {
        std::lock_guard guard(t.out.mutex);
        t.out.bytes += b;
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Sent().isEmpty());
    const QString out = t.out.Text();
    // The progress line is cleared before the error, which starts a line of its own.
    EXPECT_TRUE(out.contains("\r\033[KАдрес 0 (1 из 16)\r\033[KОшибка: Ошибка открытия порта\n"))
        << out.toStdString();
    // Reported once: the scan stopped at the first address.
    EXPECT_EQ(out.count("Ошибка открытия порта"), 1) << out.toStdString();
    EXPECT_EQ(out.count("Адрес "), 1) << out.toStdString();
    {
        std::lock_guard guard(script.mutex);
        EXPECT_EQ(script.opens, 0);
    }
    EXPECT_TRUE(out.endsWith("Поиск не выполнен: запрос не удалось отправить\n"))
        << out.toStdString();
}

// Every step overwrites the one before on the terminal, and nothing of it stays behind the
// list.
TEST_F(ProbeScan, ProgressCountsTheSixteenAddressesAndIsClearedBeforeTheList) {
    QByteArray progress;
    std::mutex progressMutex;
    t.app->SetProgressOutput([&](const QByteArray& b) {
        std::lock_guard guard(progressMutex);
        progress += b;
    });
    EXPECT_EQ(Run(), 0);
    std::lock_guard guard(progressMutex);
    const QString text = QString::fromUtf8(progress);
    QString expected;
    for (int address = 0; address < 16; ++address)
        expected += QStringLiteral("\r\033[KАдрес %1 (%2 из 16)").arg(address).arg(address + 1);
    EXPECT_EQ(text, expected + "\r\033[K");
    EXPECT_EQ(t.out.Text(), linescan::DurationNote() + "\nНайдено приборов: 0\n");
}

// The scan's observer is the scan's own: once the list is printed, a block that arrives late
// reaches the observers still registered and nothing of the ended scan (the sanitizer build
// catches a call into it).
TEST_F(ProbeScan, BlockAfterTheScanReachesOnlyTheObserversStillRegistered) {
    RecordingObserver recorder;
    RecordingObserver::Clear();
    TDataManager manager(*t.app, FakeFactory(script), kTimeoutMs);
    manager.AddObserver(recorder);
    EXPECT_EQ(RunLineScan(*t.app, manager), 0);
    RecordingObserver::Clear();
    QMetaObject::invokeMethod(script.port, [this] {
        script.port->OnData(QByteArray::fromHex("FF 06 0F 00 02 0000 0B"));
    });
    for (int i = 0; i < 200 && RecordingObserver::Events().isEmpty(); ++i)
        QThread::msleep(5);
    EXPECT_EQ(RecordingObserver::Events(),
              QStringList({QStringLiteral("answer pre=1 addr=15 cmd=0 bc=2 st=0000 data= cs=0b")}));
}

} // namespace
