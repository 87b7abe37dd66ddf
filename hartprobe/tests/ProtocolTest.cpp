// Loading the protocol description: both encodings, the optional parts, duplicates and the
// files that must be refused.
#include "Protocol.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// HART_SOURCE_DIR must be defined by the build as a string literal, since it is joined to the next
// one at compile time.
const QString kData = QStringLiteral(HART_SOURCE_DIR "/hartprobe/tests/data/");

// Called for both encodings, so the two files must load to the same content. The size checks use
// ASSERT because the lines after them index into the lists; a failure leaves this helper only.
void ExpectFixtureContent(const TProtocol& p) {
    ASSERT_EQ(p.CommandCount(), 3);
    EXPECT_EQ(p.Commands(0).Id, 0);
    EXPECT_EQ(p.Commands(0).Desc, QStringLiteral("Чтение уникального идентификатора"));
    ASSERT_EQ(p.Commands(0).OutParams.size(), 3u);
    EXPECT_TRUE(p.Commands(0).InParams.empty());
    const TCommandParam& code = p.Commands(0).OutParams[1];
    EXPECT_EQ(code.Name, QStringLiteral("Код"));
    EXPECT_EQ(code.Format, pfBin); // written "BIN"
    EXPECT_EQ(code.Length, 2);
    EXPECT_EQ(p.Commands(0).OutParams[2].Format, pfByte); // "word" is no format
    EXPECT_EQ(p.Commands(0).OutParams[0].Length, 0);

    const TCommand* c35 = p.FindCommand(35);
    // A lookup answers null for an unknown id, as for command 1 below, so the pointer is checked
    // before use.
    ASSERT_NE(c35, nullptr);
    EXPECT_EQ(c35->Desc, QStringLiteral("Запись диапазона")); // the first of two wins
    ASSERT_EQ(c35->InParams.size(), 3u);
    EXPECT_EQ(c35->InParams[1].Name, QStringLiteral("Верхний предел"));
    EXPECT_EQ(c35->InParams[2].Format, pfFloat);
    ASSERT_EQ(c35->OutParams.size(), 2u);
    EXPECT_EQ(c35->OutParams[0].Format, pfText);
    EXPECT_EQ(c35->OutParams[1].Format, pfDate);
    EXPECT_EQ(p.FindCommand(1), nullptr);

    ASSERT_EQ(p.StatusCount(), 4);
    ASSERT_NE(p.FindStatus(64), nullptr);
    EXPECT_EQ(p.FindStatus(64)->Text, QStringLiteral("Команда не задействована"));
    // A status may have an empty text and is still found; only an id that is absent, such as 1,
    // gives null.
    ASSERT_NE(p.FindStatus(16384), nullptr);
    EXPECT_EQ(p.FindStatus(16384)->Text, QString());
    EXPECT_EQ(p.FindStatus(1), nullptr);
}

TEST(ProtocolLoad, Utf8File) {
    ExpectFixtureContent(TProtocol::LoadFromFile(kData + QStringLiteral("protocol_utf8.xml")));
}

// The Cyrillic names are compared as decoded text, so bytes read in the wrong encoding would fail
// here even though the structure loads.
TEST(ProtocolLoad, Windows1251File) {
    ExpectFixtureContent(TProtocol::LoadFromFile(kData + QStringLiteral("protocol_cp1251.xml")));
}

// Either section may be left out, and the root element may have any name: p, root and anything are
// all accepted. Counts are then 0 and lookups give null, so callers need no special case.
TEST(ProtocolLoad, OptionalPartsMayBeAbsent) {
    const TProtocol noStatuses =
        TProtocol::LoadFromBytes("<p><commands><c><id>3</id><desc>x</desc></c></commands></p>");
    EXPECT_EQ(noStatuses.CommandCount(), 1);
    EXPECT_EQ(noStatuses.StatusCount(), 0);
    EXPECT_EQ(noStatuses.FindStatus(0), nullptr);

    const TProtocol noCommands =
        TProtocol::LoadFromBytes("<root><statuses><s id='0'>Нет ошибок</s></statuses></root>");
    EXPECT_EQ(noCommands.CommandCount(), 0);
    EXPECT_EQ(noCommands.FindCommand(0), nullptr);
    EXPECT_EQ(noCommands.StatusCount(), 1);

    const TProtocol empty = TProtocol::LoadFromBytes("<anything/>");
    EXPECT_EQ(empty.CommandCount(), 0);
    EXPECT_EQ(empty.StatusCount(), 0);
}

// A name that is unknown or empty falls back to pfByte and is not an error. The fixture relies on
// this for its field written as word.
TEST(ProtocolLoad, FormatNamesIgnoreCase) {
    const struct {
        const char* name;
        TParamFormat format;
    } cases[] = {{"byte", pfByte}, {"BIN", pfBin},   {"Float", pfFloat}, {"TEXT", pfText},
                 {"date", pfDate}, {"word", pfByte}, {"", pfByte}};
    for (const auto& c : cases)
        EXPECT_EQ(ParamFormatFromName(QString::fromUtf8(c.name)), c.format) << c.name;
}

// One bad entry refuses the whole file with an exception; no partly filled protocol is returned. A
// field without a format attribute is refused, although an unknown format name is read as a byte.
// Ids and lengths must be whole numbers, and names and texts may not hold elements.
TEST(ProtocolLoad, BadFilesAreRefused) {
    const char* const cases[] = {
        "",                                                                   // empty file
        "<p><commands><c><id>1</id><desc>x</desc></c></commands>",            // not closed
        "<p><commands><c><desc>x</desc></c></commands></p>",                  // no id
        "<p><commands><c><id></id><desc>x</desc></c></commands></p>",         // empty id
        "<p><commands><c><id>1a</id><desc>x</desc></c></commands></p>",       // id not an integer
        "<p><commands><c><id>1</id></c></commands></p>",                      // no desc
        "<p><commands><c><id>1</id><desc> </desc></c></commands></p>",        // empty desc
        "<p><commands><c><id><n>1</n></id><desc>x</desc></c></commands></p>", // id holds elements
        "<p><commands><c><id>1</id><desc>x</desc><indata><a>v</a></indata></c></commands></p>",
        "<p><commands><c><id>1</id><desc>x</desc><outdata><a format='bin' length='z'>v</a>"
        "</outdata></c></commands></p>",
        "<p><commands><c><id>1</id><desc>x</desc><outdata><a format='bin'><b/></a>"
        "</outdata></c></commands></p>",
        "<p><statuses><s>x</s></statuses></p>",           // status without id
        "<p><statuses><s id='x'>x</s></statuses></p>",    // status id not an integer
        "<p><statuses><s id='1'><t/></s></statuses></p>", // status holds elements
        "<p><commands>text<c><id>1</id><desc>x</desc></c></commands></p>", // text as an entry
    };
    // EXPECT lets the loop go on after a failure, and the XML printed with it tells the rows
    // apart.
    for (const char* xml : cases)
        EXPECT_THROW(TProtocol::LoadFromBytes(QByteArray(xml)), EProtocolError) << xml;
}

// The exception is caught by hand because its message has to be examined.
TEST(ProtocolLoad, MissingFileIsReportedWithItsName) {
    try {
        TProtocol::LoadFromFile(QStringLiteral("/nonexistent/Protocol.xml"));
        // Reached only if loading returned normally.
        FAIL() << "no error";
    } catch (const EProtocolError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/Protocol.xml")));
    }
}

// Ids may be written in hexadecimal with either prefix: $80 is 128 and 0x4000 is 16384.
TEST(ProtocolLoad, IdsInHexadecimalAndNegativeLengthRefused) {
    const TProtocol p =
        TProtocol::LoadFromBytes("<p><commands><c><id>$80</id><desc>x</desc></c></commands>"
                                 "<statuses><s id='0x4000'>y</s></statuses></p>");
    EXPECT_EQ(p.Commands(0).Id, 128);
    EXPECT_EQ(p.Statuses(0).Id, 0x4000);
    // Unlike the length z above, -1 is a proper integer, so the refusal depends on its sign.
    EXPECT_THROW(TProtocol::LoadFromBytes("<p><commands><c><id>1</id><desc>x</desc><outdata>"
                                          "<a format='bin' length='-1'>v</a></outdata></c>"
                                          "</commands></p>"),
                 EProtocolError);
}

// The file shipped beside the program: the commands it must describe, request data that fits
// a request, and the status ids with the response code as the high byte.
TEST(ProtocolLoad, ShippedFile) {
    const TProtocol p =
        TProtocol::LoadFromFile(QStringLiteral(HART_SOURCE_DIR "/hartprobe/Protocol.xml"));
    // The commands that must be present; the file may describe more.
    const int required[] = {0,  1,  2,  3,  6,   11,  12,  13,  14,  15,  16,  17,  18,  19, 34,
                            35, 40, 44, 48, 128, 129, 130, 131, 133, 134, 135, 136, 137, 138};
    for (int id : required) {
        const TCommand* c = p.FindCommand(id);
        // Ends the test at the first missing command, which also makes the unchecked lookups of 3
        // and 35 after the loop valid.
        ASSERT_NE(c, nullptr) << id;
        int size = 0;
        // Request fields are packed one after another, so their sizes simply add up; a total of
        // exactly 26 still fits.
        for (const TCommandParam& param : c->InParams)
            size += ParamSize(param.Format, param.Length, QString());
        EXPECT_LE(size, 26) << id;
    }
    EXPECT_EQ(p.FindCommand(3)->OutParams.size(), 9u);
    EXPECT_EQ(p.FindCommand(35)->InParams.size(), 3u);
    // Each id is the response code times 256 plus the device status: 0x0200 is code 2 with status
    // 0, and 0x0084 is code 0 with status 0x84.
    const struct {
        int id;
        const char* text;
    } statuses[] = {
        {0, "Нет ошибок"},
        {0x4000, "Команда не задействована"},
        {0x0200, "Неверный выбор"},
        {0xC000, "Ошибка четности"},
        {0x0084, "Значение тока аналогового выходного сигнала вышло за предел ограничения"},
        {0x0081, "Первичная переменная вышла за предел ограничения"},
        {0x0086, "Не первичная переменная вышла за предел ограничения"},
    };
    for (const auto& s : statuses) {
        // Must stop on null, as the next line reads the text through the same lookup.
        ASSERT_NE(p.FindStatus(s.id), nullptr) << s.id;
        EXPECT_EQ(p.FindStatus(s.id)->Text, QString::fromUtf8(s.text));
    }
    EXPECT_EQ(p.FindStatus(0x0040), nullptr); // response code 0x40 is the high byte
}

} // namespace
