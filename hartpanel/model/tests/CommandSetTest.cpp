/*
 * Compares the request builders and answer readers of the command set with literal bytes. On the
 * request side a table pairs the result of a builder with the expected command, data, selector and
 * attempts, and a single parameterised body compares them. On the answer side hex text stands for
 * the data that follow the two status bytes, and the readers must return the decoded fields or
 * nothing when the data are too short. TableData, which decides by command and byte count whether
 * there are data to read, is checked apart from the readers. The tests share no state, so they can
 * run in any order.
 */
#include "CommandSet.h"
#include "AnswerData.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Qt's fromHex skips characters that are not hex digits, so a mistyped digit shortens the result
// instead of failing here. Converting char to uint8_t keeps bytes above 7F intact: "FE" becomes
// 254 even where char is signed. Empty text gives an empty vector, which the cases without data
// rely on.
std::vector<uint8_t> Hex(const char* text) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray(text));
    return {bytes.begin(), bytes.end()};
}

// Expected bytes below are computed by hand / python3 struct.pack('>f', v).
struct RequestCase {
    const char* name;
    lmcmd::TRequest request;
    uint16_t command;
    const char* data;
    // No selector and selector 0 are different results: "poll" expects none, while "outputOn"
    // expects a selector that is present and 0. Comparing the optionals keeps the two apart.
    std::optional<int32_t> selector;
    int attempts;
};

class Requests : public testing::TestWithParam<RequestCase> {};

TEST_P(Requests, BuildExactBytesSelectorAndAttempts) {
    const RequestCase& c = GetParam();
    EXPECT_EQ(c.request.Command, c.command);
    EXPECT_EQ(c.request.Data, Hex(c.data));
    EXPECT_EQ(c.request.Selector, c.selector);
    EXPECT_EQ(c.request.Attempts, c.attempts);
}

using namespace lmcmd;

// GoogleTest evaluates the builders before it runs the tests. WriteRange takes lower before upper,
// but the bytes carry upper first. The selector of SetOutputCurrent depends on the current:
// releasing the output gives 0 and sends 0.0 whatever current was passed, exactly 4.0 gives 2, and
// 4.5 or 20.0 gives 1. For WriteElectrodeChecks it is a bit mask that is also the first data byte:
// the second electrode alone gives 2, both give 3.
INSTANTIATE_TEST_SUITE_P(
    CommandTable, Requests,
    testing::Values(
        RequestCase{"identity", ReadIdentity(), 0, "", std::nullopt, 8},
        RequestCase{"poll", ReadDynamicVars(), 3, "", std::nullopt, 8},
        RequestCase{"outputInfo", ReadOutputInfo(), 15, "", std::nullopt, 4},
        // 25.0 = 41 C8 00 00
        RequestCase{"damping", WriteDamping(25.0), 34, "41C80000", std::nullopt, 4},
        // pH range 2..12 on ЛМ-310: 59, upper 12.0, lower 2.0.
        RequestCase{"rangePH", WriteRange(kUnitPH, 2.0, 12.0), 35, "3B4140000040000000",
                    std::nullopt, 4},
        // mV range -500..500: 36, 500.0 = 43 FA 00 00, -500.0 = C3 FA 00 00, unchanged.
        RequestCase{"rangeMV", WriteRange(kUnitMV, -500.0, 500.0), 35, "2443FA0000C3FA0000",
                    std::nullopt, 4},
        // ЛМ-320 "мг/л" 0..10 goes out in g/l: 97, 0.01 = 3C 23 D7 0A, 0.0.
        RequestCase{"rangeConcentration", WriteRange(kUnitGramPerLitre, 0.0, 10.0), 35,
                    "613C23D70A00000000", std::nullopt, 4},
        // pNa limits are not scaled: 253, 7.0 = 40 E0 00 00, 2.0.
        RequestCase{"rangePNa", WriteRange(kUnitPNa, 2.0, 7.0), 35, "FD40E0000040000000",
                    std::nullopt, 4},
        RequestCase{"outputOn", SetOutputCurrent(false, 12.5), 40, "00000000", 0, 4},
        RequestCase{"stop4", SetOutputCurrent(true, 4.0), 40, "40800000", 2, 4},
        RequestCase{"stop4.5", SetOutputCurrent(true, 4.5), 40, "40900000", 1, 4},
        RequestCase{"stop20", SetOutputCurrent(true, 20.0), 40, "41A00000", 1, 4},
        RequestCase{"unitMV", WriteRangeUnit(kUnitMV), 44, "24", std::nullopt, 4},
        RequestCase{"unitConcentration", WriteRangeUnit(kUnitGramPerLitre), 44, "61", std::nullopt,
                    4},
        RequestCase{"unitNoCode", WriteRangeUnit(kUnitCelsius), 44, "00", std::nullopt, 4},
        RequestCase{"additionalStatus", ReadAdditionalStatus(), 48, "", std::nullopt, 1},
        RequestCase{"readEi", ReadParameter(kParamEi), 128, "02", 2, 4},
        RequestCase{"readResist9", ReadParameter(kParamSecondResistHigh), 128, "09", 9, 4},
        // Manual temperature 21.5 = 41 AC 00 00.
        RequestCase{"writeTemp", WriteParameter(kParamManualTemperature, 21.5), 129, "0041AC0000",
                    0, 4},
        // 6.2 rounds to the single 40 C6 66 66.
        RequestCase{"writeResist7", WriteParameter(kParamFirstResistHigh, 6.2), 129, "0740C66666",
                    7, 4},
        RequestCase{"readTempMode", ReadTemperatureMode(), 130, "", std::nullopt, 4},
        RequestCase{"tempManual", WriteTemperatureMode(kTemperatureManual), 131, "01", 1, 4},
        RequestCase{"checksBoth", WriteElectrodeChecks(true, true), 133, "0341200000", 3, 4},
        RequestCase{"checksSecond", WriteElectrodeChecks(false, true), 133, "0241200000", 2, 4},
        RequestCase{"checksNone", WriteElectrodeChecks(false, false), 133, "0041200000", 0, 4},
        RequestCase{"readCheck1", ReadElectrodeCheck(1), 134, "01", 1, 4},
        RequestCase{"readAnalog", ReadAnalogOutput(), 135, "", std::nullopt, 4},
        RequestCase{"allow", WriteCalibration(true), 136, "01", 1, 4},
        RequestCase{"forbid", WriteCalibration(false), 136, "00", 0, 4},
        RequestCase{"readCalibration", ReadCalibration(), 137, "", std::nullopt, 4},
        RequestCase{"measuredPH", ReadMeasuredPH(), 138, "02", 2, 4}),
    [](const testing::TestParamInfo<RequestCase>& info) {
        std::string n = info.param.name;
        // GoogleTest accepts letters, digits and underscores in parameter names, so "stop4.5"
        // becomes "stop4_5". Names must still differ after the replacement. The cast is needed
        // because std::isalnum is undefined for negative char values.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(CommandSetValues, FloatsAreBigEndianSingles) {
    // 12.0 is 1.5 times 2 to the power 3: sign 0, biased exponent 130 and the top fraction bit
    // set, which is 41400000 with the most significant byte first.
    const std::array<uint8_t, 4> twelve{0x41, 0x40, 0x00, 0x00};
    EXPECT_EQ(EncodeFloat(12.0), twelve);
    EXPECT_EQ(DecodeFloat(twelve.data()), 12.0);
    // -500.0 = C3 FA 00 00
    EXPECT_EQ(DecodeFloat(Hex("C3FA0000").data()), -500.0);
    // 0.01 is held as the widened single, not as the decimal.
    EXPECT_EQ(DecodeFloat(Hex("3C23D70A").data()), static_cast<double>(0.01f));
    // NaN compares unequal even to itself, so equality can't be used here. The temporary vector
    // lives until the end of the full expression, which keeps the pointer valid during the call.
    EXPECT_TRUE(std::isnan(DecodeFloat(Hex("7FC00000").data())));
}

TEST(CommandSetValues, UnitCodesBothWays) {
    const struct {
        uint8_t code;
        uint8_t kind;
    } known[] = {{59, 0}, {36, 1}, {253, 2}, {97, 3}};
    // The same rows serve both directions, so a code that maps to a kind must also come back from
    // that kind.
    for (const auto& k : known) {
        EXPECT_EQ(UnitKindOfCode(k.code), k.kind) << int(k.code);
        EXPECT_EQ(UnitCodeOfKind(k.kind), k.code) << int(k.kind);
    }
    // 58 and 60 enclose the known 59, and 252 and 254 enclose 253, so a lookup by range instead of
    // exact code would show here.
    for (uint8_t code : {0, 1, 32, 58, 60, 98, 252, 254, 255})
        EXPECT_EQ(UnitKindOfCode(code), kUnitUnknown) << int(code);
    // Kinds without a code give 0, the same byte that the "unitNoCode" request sends for
    // kUnitCelsius.
    for (uint8_t kind : {4, 5, 6, 7, 8, 9, 255})
        EXPECT_EQ(UnitCodeOfKind(kind), 0) << int(kind);
}

// An answer is read at its command's byte count only; 48, 138 and commands outside the set at
// any count (their readers take what they need).
TEST(CommandSetValues, AnswersReadAtTheirByteCountOnly) {
    const struct {
        uint16_t command;
        // The byte count as sent, which includes the two status bytes: 14 for command 0 means 12
        // data bytes. No value means that the data are handed over at any count.
        std::optional<int> count;
    } table[] = {{0, 14},
                 {3, 26},
                 {15, 19},
                 {34, 6},
                 {35, 11},
                 {40, 6},
                 {44, 3},
                 {128, 6},
                 {129, 6},
                 {130, 7},
                 {131, 2},
                 {133, 2},
                 {134, 7},
                 {135, 7},
                 {136, 2},
                 {137, 6},
                 {48, std::nullopt},
                 {138, std::nullopt},
                 {132, std::nullopt},
                 {1, std::nullopt}};
    for (const auto& row : table) {
        THartAnswer answer;
        answer.Command = row.command;
        // Starts at 2 because the count includes the two status bytes and the expected size below
        // is count - 2. The upper end is a full data field plus those two bytes.
        for (int count = 2; count <= hart::kMaxData + 2; ++count) {
            answer.ByteCount = static_cast<uint8_t>(count);
            const std::optional<Bytes> data = TableData(answer);
            const bool read = !row.count || count == *row.count;
            ASSERT_EQ(data.has_value(), read) << row.command << " at " << count;
            if (data) {
                // Equal pointers show that the result is a view into the buffer of the answer and
                // not a copy, so it must not outlive the answer.
                EXPECT_EQ(data->data(), answer.Data.data()) << row.command;
                EXPECT_EQ(data->size(), static_cast<size_t>(count - 2)) << row.command;
            }
        }
    }
}

TEST(CommandSetAnswers, DynamicVarsOfCommand3) {
    // 12.0 mA, unit 59, 7.25 pH, unit 32 (not read), 21.5 °C, then 10 bytes not read.
    const auto data = Hex("41400000"
                          "3B"
                          "40E80000"
                          "20"
                          "41AC0000"
                          "FFFFFFFFFFFFFFFFFFFF");
    // The 24 bytes are what byte count 26 leaves after the status bytes. The reader uses the first
    // 14: current at offset 0, unit at 4, value at 5 and temperature at 10.
    const auto v = ReadDynamicVarsAnswer(data);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Current, 12.0);
    EXPECT_EQ(v->UnitCode, 59);
    EXPECT_EQ(v->Value, 7.25);
    EXPECT_EQ(v->Temperature, 21.5);
    // 13 bytes cut the last byte of the temperature, so the whole answer is refused rather than
    // returned with some fields filled.
    EXPECT_FALSE(ReadDynamicVarsAnswer(std::span(data).first(13)));
}

TEST(CommandSetAnswers, RangeOrderDiffersBetween15And35) {
    // 15: alarm, transfer, unit 59, lower 0.0, upper 14.0, damping 8.0, two bytes not read.
    const auto d15 = Hex("0000"
                         "3B"
                         "00000000"
                         "41600000"
                         "41000000"
                         "0000");
    // The limits start at offsets 3 (lower) and 7 (upper), behind two leading bytes and the unit.
    // A reader that used the order of command 35 here would swap them.
    const auto o = ReadOutputInfoAnswer(d15);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->UnitCode, 59);
    EXPECT_EQ(o->Lower, 0.0);
    EXPECT_EQ(o->Upper, 14.0);
    EXPECT_EQ(o->Damping, 8.0);
    // 35: unit 59, upper 12.0, lower 2.0.
    const auto d35 = Hex("3B"
                         "41400000"
                         "40000000");
    const auto r = ReadRangeAnswer(d35);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->UnitCode, 59);
    EXPECT_EQ(r->Upper, 12.0);
    EXPECT_EQ(r->Lower, 2.0);
    // Damping ends at byte 15, so 14 bytes are one too few. The two trailing bytes of the full
    // answer are not required.
    EXPECT_FALSE(ReadOutputInfoAnswer(std::span(d15).first(14)));
    // One unit byte and two singles make 9 bytes, so 8 must be refused.
    EXPECT_FALSE(ReadRangeAnswer(std::span(d35).first(8)));
}

TEST(CommandSetAnswers, SingleByteFields) {
    // One mode byte followed by a single: 01, then 41AC0000 for 21.5. The analog output answer
    // below has the same layout.
    const auto mode = ReadTemperatureModeAnswer(Hex("0141AC0000"));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->Mode, 1);
    EXPECT_EQ(mode->ManualTemperature, 21.5);
    const auto analog = ReadAnalogOutputAnswer(Hex("0240800000"));
    ASSERT_TRUE(analog);
    EXPECT_EQ(analog->Mode, 2);
    EXPECT_EQ(analog->FixedCurrent, 4.0);
    EXPECT_EQ(ReadElectrodeCheckAnswer(Hex("01")), true);
    EXPECT_EQ(ReadElectrodeCheckAnswer(Hex("02")), false); // only 1 means on
    EXPECT_EQ(ReadCalibrationAnswer(Hex("00")), false);
    EXPECT_EQ(ReadCalibrationAnswer(Hex("7F")), true); // any non-zero allows
    EXPECT_EQ(ReadAdditionalStatusAnswer(Hex("05")), 5);
    EXPECT_EQ(ReadRangeUnitAnswer(Hex("61")), 97);
    EXPECT_EQ(ReadFloatAnswer(Hex("40900000")), 4.5);
    // These give zero, one and three bytes, all short of the four that a single needs.
    for (const auto* empty : {"", "00", "000000"})
        EXPECT_FALSE(ReadFloatAnswer(Hex(empty))) << empty;
    EXPECT_FALSE(ReadElectrodeCheckAnswer({}));
    // The mode byte is present but the single has three bytes, and a half-readable answer must
    // give nothing.
    EXPECT_FALSE(ReadTemperatureModeAnswer(Hex("01000000")));
}

TEST(CommandSetAnswers, IdentityOfCommand0) {
    const auto id = ReadIdentityAnswer(Hex("FE3E01050501020300"
                                           "0A1B2C"));
    // The leading FE is not among the fields. The manufacturer code comes from offset 1, and the
    // device id takes the last three of the 12 bytes.
    ASSERT_TRUE(id);
    EXPECT_EQ(id->ManufacturerCode, 0x3E);
    EXPECT_EQ(id->DeviceTypeCode, 1);
    EXPECT_EQ(id->Preambles, 5);
    EXPECT_EQ(id->UniversalRevision, 5);
    EXPECT_EQ(id->SpecificRevision, 1);
    EXPECT_EQ(id->SoftwareRevision, 2);
    EXPECT_EQ(id->HardwareRevision, 3);
    EXPECT_EQ(id->FunctionFlags, 0);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(id->DeviceId, (std::array<uint8_t, 3>{0x0A, 0x1B, 0x2C}));
    // Eleven bytes leave the device id with two of its three bytes, so the answer is refused.
    EXPECT_FALSE(ReadIdentityAnswer(Hex("FE3E010505010203000A1B")));
}

} // namespace
