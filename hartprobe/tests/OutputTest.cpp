// The console lines of requests and answers, text for text.
#include "Protocol.h"
#include "StdObserver.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

namespace {

// The comma expression sets the default locale while the globals are initialised, before any test
// body runs; the bool only gives that call a place to stand.
const bool kRussian = (QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)), true);
// A fixed time text passed in place of the clock, so whole lines can be compared.
const QString T = QStringLiteral("14:03:27");

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// The array f owns the bytes until RequestLine has returned its text. dataLength counts only the
// data bytes, whereas the size passed before it covers the whole frame, preambles and check byte
// included.
QString Request(const char* frameHex, uint16_t command, int dataLength, bool isShort) {
    const QByteArray f = Hex(frameHex);
    return TStdDataObserver::RequestLine(T, command, reinterpret_cast<const uint8_t*>(f.data()),
                                         static_cast<int>(f.size()), dataLength, isShort);
}

// The line splits a frame into preambles, delimiter, address, command, byte count, data and check
// byte. FF023323033B41402B with three data bytes gives FF, 02, 33, 23, 03, 3B4140 and 2B. With no
// data that group and its space vanish, but with no preambles the leading space stays. Command 510
// is 0x1FE and stands in the frame as the two bytes FE 01.
TEST(Output, RequestLineGroups) {
    const struct {
        const char* frame;
        uint16_t command;
        int dataLength;
        bool isShort;
        const char* text;
    } cases[] = {
        {"FFFFFFFFFFFF0200000002", 0, 0, true, "FFFFFFFFFFFF 02 00 00 00 02"},
        {"FFFFFFFFFFFF823E0000000000 00BC", 0, 0, false, "FFFFFFFFFFFF 82 3E00000000 00 00 BC"},
        {"0200000002", 0, 0, true, " 02 00 00 00 02"}, // no preambles
        {"FFFFFFFFFF823E010A1B2C800102 03", 128, 1, false, "FFFFFFFFFF 82 3E010A1B2C 80 01 02 03"},
        {"FFFF0205FE0100F8", 510, 0, true, "FFFF 02 05 FE01 00 F8"},
        {"FF023323033B41402B", 35, 3, true, "FF 02 33 23 03 3B4140 2B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Request(c.frame, c.command, c.dataLength, c.isShort),
                  T + QStringLiteral(": Отправка: ") + QString::fromLatin1(c.text))
            << c.frame;
}

// Nothing is derived or checked here except the delimiter. The byte count may disagree with the
// data and the checksum may be arbitrary, which lets the tests describe answers that contradict
// themselves.
TAnswer MakeAnswer(int preambles, bool isShort, const char* address, uint16_t command,
                   uint8_t byteCount, uint8_t s1, uint8_t s2, const char* dataHex,
                   uint8_t checksum) {
    TAnswer a;
    a.Preambles = preambles;
    a.Delimiter = isShort ? 0x06 : 0x86;
    a.Address.IsShort = isShort;
    const QByteArray addr = Hex(address);
    // Callers pass one byte for a short address and five for a long one; the loop copies whatever
    // length it gets.
    for (int i = 0; i < addr.size(); ++i)
        a.Address.Address[static_cast<size_t>(i)] = static_cast<uint8_t>(addr[i]);
    a.Command = command;
    a.ByteCount = byteCount;
    a.Status = {s1, s2};
    const QByteArray data = Hex(dataHex);
    // At most 26 bytes are stored, whatever byteCount says; the longest case below fills exactly
    // that.
    for (int i = 0; i < data.size() && i < 26; ++i)
        a.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(data[i]);
    a.Checksum = checksum;
    return a;
}

// Parsed once, on the first call, and kept until the program ends, so tests may pass its address
// on. Command 0 describes a one-byte field followed by a three-byte one, so its answers need four
// data bytes to fill both.
const TProtocol& FileProtocol() {
    static const TProtocol p = TProtocol::LoadFromBytes(R"(<p><commands>
        <c><id>0</id><desc>Идентификатор</desc><outdata>
          <a format="byte">Расширение</a><a format="bin" length="3">Код</a></outdata></c>
        <c><id>510</id><desc>Двухбайтовая</desc><outdata><a format="byte">Б</a></outdata></c>
      </commands>
      <statuses><s id="0">Нет ошибок</s><s id="64">Предупреждение 40</s></statuses></p>)");
    return p;
}

// The byte count 0x0E is 14: two status bytes and twelve of data. The two fields use FE (254) and
// 3E0105; the remaining eight bytes show up in the first line but get no line of their own.
TEST(Output, AnswerOfTwelveDataBytes) {
    const TAnswer a = MakeAnswer(5, true, "00", 0, 0x0E, 0, 0, "FE3E010505010209000A1B2C", 0xFE);
    const QStringList lines = TStdDataObserver::AnswerLines(T, a, &FileProtocol());
    EXPECT_EQ(lines,
              QStringList({T + QStringLiteral(": Данные получены: FFFFFFFFFF 06 00 00 0E "
                                              "0000 FE3E010505010209000A1B2C FE"),
                           QStringLiteral("Статус: Нет ошибок"), QStringLiteral("Расширение: 254"),
                           QStringLiteral("Код: 0x3E0105")}));
}

// Both status bytes form one id, the first as the high byte: 00 40 is 64 and finds its text, 40 00
// is 0x4000 and, being unknown, is printed as four hex digits. A first byte other than 0 also
// suppresses the field lines.
TEST(Output, StatusLines) {
    const struct {
        uint8_t s1, s2;
        const char* statusLine;
        int fieldLines;
    } cases[] = {
        {0x40, 0x00, "Статус: 4000", 0},              // response code not 0, no such status
        {0x00, 0x40, "Статус: Предупреждение 40", 2}, // the device status alone: fields shown
        {0x00, 0x00, "Статус: Нет ошибок", 2},
        {0x00, 0x81, "Статус: 0081", 2},
        {0x02, 0x00, "Статус: 0200", 0},
    };
    for (const auto& c : cases) {
        const TAnswer a = MakeAnswer(5, true, "00", 0, 6, c.s1, c.s2, "FF010203", 0x11);
        const QStringList lines = TStdDataObserver::AnswerLines(T, a, &FileProtocol());
        // Stops the test here, because the next line reads lines[1].
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[1], QString::fromUtf8(c.statusLine));
        // The frame line and the status line come first in the list; what is left are the fields.
        EXPECT_EQ(lines.size() - 2, c.fieldLines) << c.statusLine;
        if (c.fieldLines == 2) {
            EXPECT_EQ(lines[2], QStringLiteral("Расширение: 255"));
            EXPECT_EQ(lines[3], QStringLiteral("Код: 0x010203"));
        }
    }
}

// The data shown is limited by the byte count and by the 26 bytes an answer holds: count 3 shows
// one byte, count 40 (0x28) still shows 26. Count 2 leaves out the data group, while count 1
// leaves an empty one, hence the two spaces before 07. The command is printed as a number, 1FE,
// not as the frame's two bytes.
TEST(Output, AnswerLineShapes) {
    const struct {
        TAnswer answer;
        const char* text;
    } cases[] = {
        {MakeAnswer(5, true, "01", 0, 2, 0, 0, "", 0x07), "FFFFFFFFFF 06 01 00 02 0000 07"},
        {MakeAnswer(0, true, "01", 0, 2, 0, 0, "", 0x07), " 06 01 00 02 0000 07"},
        {MakeAnswer(2, true, "01", 0, 1, 0, 0, "", 0x07), "FFFF 06 01 00 01 0000  07"},
        {MakeAnswer(5, false, "3E010A1B2C", 510, 3, 0x40, 0, "AA", 0x55),
         "FFFFFFFFFF 86 3E010A1B2C 1FE 03 4000 AA 55"},
        {MakeAnswer(1, false, "3E010A1B2C", 3, 40, 0, 0,
                    "0102030405060708090A0B0C0D0E0F101112131415161718191A", 0x99),
         "FF 86 3E010A1B2C 03 28 0000 0102030405060708090A0B0C0D0E0F101112131415161718191A 99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStdDataObserver::AnswerLines(T, c.answer, nullptr).first(),
                  T + QStringLiteral(": Данные получены: ") + QString::fromLatin1(c.text));
}

TEST(Output, UnknownCommandAndMissingDataGiveNoValues) {
    // Command 3 is not in the file: status only.
    EXPECT_EQ(TStdDataObserver::AnswerLines(T, MakeAnswer(5, true, "00", 3, 6, 0, 0, "01020304", 1),
                                            &FileProtocol())
                  .size(),
              2);
    // Command 0 answered with one data byte: the bin field has no data.
    const QStringList lines = TStdDataObserver::AnswerLines(
        T, MakeAnswer(5, true, "00", 0, 3, 0, 0, "07", 1), &FileProtocol());
    // A field without data still gets its line, so there are four lines and not three.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("Расширение: 7"));
    EXPECT_EQ(lines[3], QStringLiteral("Код: нет данных"));
}

TEST(Output, NoticeLinesAndTimeStamp) {
    EXPECT_EQ(TStdDataObserver::TimeoutLine(T),
              QStringLiteral("14:03:27: Превышен интервал ожидания ответа"));
    EXPECT_EQ(TStdDataObserver::RejectedLine(T), QStringLiteral("14:03:27: Запрос не обработан"));
    // The clock cannot be predicted, so only the shape is checked: three pairs of digits, with no
    // test of their range.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(TStdDataObserver::TimeStamp())
                    .hasMatch())
        << TStdDataObserver::TimeStamp().toStdString();
}

} // namespace
