// The five parameter formats: what is accepted, how it is packed, how answer bytes read back.
// Expected bytes of floats come from Python's struct.pack('>f', ...).
#include "Protocol.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The tables expect a decimal comma, so the Russian locale is made the default during static
// initialisation, before any test runs.
const bool kRussian = (QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)), true);
// A fixed current year keeps the meaning of two-digit years stable: 75 is 2075 and 76 is 1976,
// whenever the tests run.
constexpr int kYear = 2026;

struct Case {
    TParamFormat format;
    int length;
    const char* typed;
    bool valid;
    const char* packedHex; // request bytes when valid
};

// Each row goes through the two steps in the order a caller needs: ValidateParam accepts the text
// and may rewrite it, then EncodeParam packs the result. For 31.12.75 the year window gives 2075,
// and the bytes are 1F, 0C and 75 = 4B.
TEST(ParamFormat, ValidateAndPack) {
    const Case cases[] = {
        {pfByte, 0, "0", true, "00"},
        {pfByte, 0, "255", true, "FF"},
        {pfByte, 0, "256", false, ""},
        {pfByte, 0, "-1", false, ""},
        {pfByte, 0, "x", false, ""},
        {pfByte, 0, "", false, ""},
        {pfByte, 7, "12", true, "0C"}, // the length is not used
        {pfBin, 2, "0a1B", true, "0A1B"},
        {pfBin, 2, "0A1", false, ""},
        {pfBin, 2, "0A1B2", false, ""},
        {pfBin, 2, "0G1B", false, ""},
        {pfBin, 3, "010203", true, "010203"},
        {pfBin, 0, "", true, ""},
        {pfFloat, 0, "1,5", true, "3FC00000"},
        {pfFloat, 0, "-2", true, "C0000000"},
        {pfFloat, 0, "0,1", true, "3DCCCCCD"},
        {pfFloat, 0, "1,2e1", true, "41400000"},
        {pfFloat, 0, "1.5", false, ""}, // not the Russian separator
        {pfFloat, 0, "abc", false, ""},
        {pfFloat, 0, "1e39", false, ""}, // beyond a single
        {pfFloat, 0, "", false, ""},
        {pfDate, 0, "05.03.10", true, "05030A"},
        {pfDate, 0, "5.3.10", true, "05030A"},
        {pfDate, 0, "05.03.2010", true, "05030A"},
        {pfDate, 0, "01.01.80", true, "0101EC"}, // 1980: (1980 - 2000) mod 256 = 236
        {pfDate, 0, "31.12.75", true, "1F0C4B"}, // 2075
        {pfDate, 0, "31.02.10", false, ""},
        {pfDate, 0, "05.03", false, ""},
        {pfDate, 0, "05/03/10", false, ""},
        {pfDate, 0, "05.03.10.1", false, ""},
        {pfText, 0, "ABCDEF", true, "414243444546"},
        {pfText, 4, "ABCDEF", true, "41424344"},
        {pfText, 4, "AB", true, "41420000"},
        {pfText, 0, "Яё", true, "DFB8"}, // Windows-1251 bytes
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, since validation can change the text: AB with length 4 gains
        // two zero characters, which are then packed as 41420000.
        QString text = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(ValidateParam(text, c.format, c.length, kYear), c.valid);
        // Refused text is not packed; its row has no expected bytes.
        if (!c.valid)
            continue;
        uint8_t data[26] = {};
        int offset = 0;
        EncodeParam(text, c.format, c.length, data, 26, offset);
        // EncodeParam moves offset past what it wrote, so starting from 0 it is also the packed
        // size.
        const QByteArray packed(reinterpret_cast<const char*>(data), offset);
        EXPECT_EQ(packed.toHex().toUpper(), QByteArray(c.packedHex));
    }
}

// The text is taken by reference and changed in place: padded with zero characters or cut to the
// length given. Length 0 means no fixed length and leaves it alone.
TEST(ParamFormat, TextIsAdjustedToItsLength) {
    QString shortText = QStringLiteral("AB");
    ASSERT_TRUE(ValidateParam(shortText, pfText, 4));
    EXPECT_EQ(shortText, QStringLiteral("AB") + QChar(0) + QChar(0));
    QString longText = QStringLiteral("ABCDEF");
    ASSERT_TRUE(ValidateParam(longText, pfText, 4));
    EXPECT_EQ(longText, QStringLiteral("ABCD"));
    QString free = QStringLiteral("any length at all");
    ASSERT_TRUE(ValidateParam(free, pfText, 0));
    EXPECT_EQ(free, QStringLiteral("any length at all"));
}

// One offset is shared by all calls, which is how fields end up back to back: 1 byte for 59, then
// 4 for each float, makes 9.
TEST(ParamFormat, FieldsFollowEachOtherAndOverflowIsRefused) {
    uint8_t data[26] = {};
    int offset = 0;
    EncodeParam(QStringLiteral("59"), pfByte, 0, data, 26, offset);
    EncodeParam(QStringLiteral("12"), pfFloat, 0, data, 26, offset);
    EncodeParam(QStringLiteral("2"), pfFloat, 0, data, 26, offset);
    ASSERT_EQ(offset, 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), 9).toHex().toUpper(),
              QByteArray("3B4140000040000000"));

    // 9 + 18 bytes do not fit into 26: refused, and nothing is written.
    const QString text = QStringLiteral("ABCDEFGHIJKLMNOPQR");
    // Nine bytes are used and 18 letters would end at 27, one past the limit.
    EXPECT_THROW(EncodeParam(text, pfText, 0, data, 26, offset), EProtocolError);
    EXPECT_EQ(offset, 9);
    // A partial copy would have left the letter A (0x41) here.
    EXPECT_EQ(data[9], 0);
    // Seventeen letters end exactly at 26, so a completely full buffer is allowed.
    EncodeParam(QStringLiteral("ABCDEFGHIJKLMNOPQ"), pfText, 0, data, 26, offset);
    EXPECT_EQ(offset, 26);
}

// The result lies between 50 years before the current year and 49 after it. For 2026 that is 1976
// to 2075, so 76 falls back to 1976 while 75 goes forward to 2075. For 2049 the window starts at
// 1999, and 0 is 2000.
TEST(ParamFormat, TwoDigitYearWindow) {
    const struct {
        int yy, current, full;
    } cases[] = {{10, 2026, 2010}, {76, 2026, 1976}, {75, 2026, 2075}, {0, 2026, 2000},
                 {99, 2026, 1999}, {49, 2000, 2049}, {50, 2000, 1950}, {0, 2049, 2000}};
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTwoDigitYear(c.yy, c.current), c.full) << c.yy << " in " << c.current;
}

// startOffset is where the field begins in the data, and endOffset is where the next one would
// begin.
struct DecodeCase {
    TParamFormat format;
    int length;
    const char* dataHex;
    int startOffset;
    const char* text;
    int endOffset;
};

// The offset advances by the field's size even when the data is too short: a date at offset 3 of
// five bytes reads as no data and ends at 6. Later fields therefore report no data too instead of
// reading leftovers. Dates do not round-trip: the year byte EC packed for 1980 is printed as 236.
TEST(ParamFormat, Decode) {
    const DecodeCase cases[] = {
        {pfByte, 0, "FF", 0, "255", 1},
        {pfByte, 0, "0102", 1, "2", 2},
        {pfBin, 3, "010203", 0, "0x010203", 3},
        {pfBin, 2, "00ABCDEF", 1, "0xABCD", 3},
        {pfFloat, 0, "3FC00000", 0, "1,5", 4},
        {pfFloat, 0, "3DCCCCCD", 0, "0,100000001490116", 4},
        {pfFloat, 0, "7F800000", 0, "INF", 4},
        {pfFloat, 0, "FF800000", 0, "-INF", 4},
        {pfFloat, 0, "7FC00000", 0, "NAN", 4},
        {pfDate, 0, "05030A", 0, "05.03.10", 3},
        {pfDate, 0, "0101EC", 0, "01.01.236", 3},
        {pfText, 4, "41424344FF", 0, "ABCD", 4},
        {pfText, 0, "00414243", 1, "ABC", 4}, // the rest of the data
        {pfText, 0, "CFF0E8E2E5F2", 0, "Привет", 6},
        // Fields beyond the data held
        {pfFloat, 0, "3FC000", 0, "нет данных", 4},
        {pfByte, 0, "", 0, "нет данных", 1},
        {pfBin, 3, "0102", 0, "нет данных", 3},
        {pfDate, 0, "0102030405", 3, "нет данных", 6},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.dataHex);
        const QByteArray data = QByteArray::fromHex(c.dataHex);
        // DecodeParam moves this by reference, so it needs a variable of its own and not the
        // constant row.
        int offset = c.startOffset;
        const QString text = DecodeParam(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<int>(data.size()), c.length, c.format, offset);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(offset, c.endOffset);
    }
}

// At most 15 significant digits are kept, and trailing zeros are dropped. Plain notation runs from
// 0.00001 up to below 1e15, and the exponent form takes over outside. The single nearest to
// 0.00001 is slightly smaller once widened to double, so it already prints as 9,99999974737875E-6.
TEST(ParamFormat, GeneralFloatFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {1.5, "1,5"},
        {-2.5, "-2,5"},
        {100000.0, "100000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {0.00001, "0,00001"},
        {0.000012345, "0,000012345"},
        {1e-6, "1E-6"},
        {1.5e-7, "1,5E-7"},
        {-3.25e-9, "-3,25E-9"},
        {static_cast<double>(0.1f), "0,100000001490116"},
        {static_cast<double>(0.00001f), "9,99999974737875E-6"},
        {3.4028234663852886e38, "3,40282346638529E38"},
        {2.0 / 3.0, "0,666666666666667"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneralFloat(c.value), QString::fromUtf8(c.text)) << c.text;
}

} // namespace
