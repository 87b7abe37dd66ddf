/*
 * Pins the request bytes and the answer parsing of the hart functions against frames written as
 * hex text. Request cases compare whole frames and their predicted length; answer cases feed
 * chunks to ReadAnswer under three option sets and check the result code and the fields. Tables
 * drive the requests, the address rules and the cut chunks, while single tests cover byte count
 * limits and two-byte commands. The tests share only constants, so they can run in any order.
 */
#include "HartFrame.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a vector
// shortens the bytes instead of failing here. The conversion from char to uint8_t keeps values
// from 0x80 up intact.
std::vector<uint8_t> Hex(const char* text) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray(text));
    return {bytes.begin(), bytes.end()};
}

// The copy has no bound of its own: the text may hold at most five bytes. Fewer would leave zeros
// at the end of the address.
hart::FrameAddress Long(const char* hex) {
    hart::FrameAddress a;
    const auto b = Hex(hex);
    std::copy(b.begin(), b.end(), a.bytes.begin());
    return a;
}

hart::FrameAddress Short(uint8_t polling) {
    hart::FrameAddress a;
    a.isShort = true;
    a.bytes[0] = polling;
    return a;
}

// `data` and `frame` are hex text. `name` becomes part of the test's name, so it must be unique in
// its table and use only characters that GoogleTest accepts there.
struct RequestCase {
    const char* name;
    int preambles;
    hart::FrameAddress address;
    uint16_t command;
    const char* data;
    const char* frame;
};

class RequestFrames : public testing::TestWithParam<RequestCase> {};

// The second check ties RequestLength to the real frame size, so a change to the layout in only
// one of the two functions fails here.
TEST_P(RequestFrames, BuildsExactBytes) {
    const RequestCase& c = GetParam();
    const auto data = Hex(c.data);
    const auto frame = hart::BuildRequest(c.preambles, c.address, c.command, data);
    EXPECT_EQ(frame, Hex(c.frame));
    EXPECT_EQ(frame.size(),
              hart::RequestLength(c.preambles, c.address.isShort, c.command, data.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, RequestFrames,
    testing::Values(
        // Command 3 to serial number 0A1B2C: 82^3E^01^0A^1B^2C^03^00 = 83.
        RequestCase{"cmd3", 6, Long("3E010A1B2C"), 3, "", "FFFFFFFFFFFF823E010A1B2C030083"},
        // Command 0, short frame, polling address 0.
        RequestCase{"short0", 6, Short(0), 0, "", "FFFFFFFFFFFF0200000002"},
        // Command 0, long frame 3E 00 00 00 00: 82^3E = BC.
        RequestCase{"long0", 6, Long("3E00000000"), 0, "", "FFFFFFFFFFFF823E000000000000BC"},
        // Command 510 goes out as FE 01: 02^05^FE^01^00 = FA.
        RequestCase{"twoByteCmd", 5, Short(5), 510, "", "FFFFFFFFFF0205FE0100F8"},
        // Command 35 with a pH range 2..12: 59, 12.0, 2.0.
        RequestCase{"cmd35", 6, Long("3E01000001"), 35, "3B414000004000000000",
                    "FFFFFFFFFFFF823E0100000123"
                    "0A3B414000004000000000"
                    "EF"},
        // No preambles at all.
        RequestCase{"noPreamble", 0, Short(15), 1, "", "020F01000C"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// The byte count sits at index 6 + 1 + 5 + 1 = 13. The parity covers 17 bytes, which is 24 less
// the 6 preambles and the check byte itself.
TEST(RequestFrames, NineDataBytesMakeTwentyFourBytes) {
    const std::vector<uint8_t> data(9, 0x11);
    const auto frame = hart::BuildRequest(6, Long("3E010A1B2C"), 129, data);
    ASSERT_EQ(frame.size(), 24u);
    EXPECT_EQ(frame[13], 9); // byte count after 6 preambles, delimiter, address and command
    EXPECT_EQ(frame.back(), hart::CheckByte(std::span(frame).subspan(6, 17)));
}

// 255 is the last command that fits in one byte and 256 the first that needs two. The command
// begins at index 12, after 6 preambles, the delimiter and 5 address bytes.
TEST(RequestFrames, TwoByteCommandIsOneByteLonger) {
    const auto one = hart::BuildRequest(6, Long("3E010A1B2C"), 255, {});
    const auto two = hart::BuildRequest(6, Long("3E010A1B2C"), 256, {});
    ASSERT_EQ(two.size(), one.size() + 1);
    EXPECT_EQ(two[12], 0x00); // low byte first
    EXPECT_EQ(two[13], 0x01);
}

// The second number has a nonzero top byte, FF, which must vanish without disturbing the 3E 01
// prefix.
TEST(LongAddress, KeepsLow24BitsOfTheSerialNumber) {
    EXPECT_EQ(hart::AnalyserLongAddress(0x0A1B2C),
              (hart::LongAddress{0x3E, 0x01, 0x0A, 0x1B, 0x2C}));
    EXPECT_EQ(hart::AnalyserLongAddress(0xFF123456u),
              (hart::LongAddress{0x3E, 0x01, 0x12, 0x34, 0x56}));
}

// Answer reading ---------------------------------------------------------------------------

const hart::LongAddress kAnalyser{0x3E, 0x01, 0x0A, 0x1B, 0x2C};
// These initializers go by position: shortAddress, zeroAddressMatchesAny, readCheckByte.
// Reordering the fields of AnswerOptions would change their meaning without a compile error.
const hart::AnswerOptions kPanel{};                      // hartpanel
const hart::AnswerOptions kProbeLong{false, true, true}; // hartprobe, long frame
const hart::AnswerOptions kProbeShort{true, true, true}; // hartprobe, short frame

// Counting from 0x10 to 0x27 keeps each number at two hex digits. A value below 0x10 would give a
// single digit and shift all the pairs after it.
std::string Data24() {
    std::string s;
    for (int i = 0; i < 24; ++i)
        s += QByteArray::number(0x10 + i, 16).toUpper().toStdString();
    return s;
}

// Byte count 1A is 26, so 24 data bytes follow the status. Two different check bytes give the same
// Ok, because ReadAnswer stores that byte without comparing it.
TEST(ReadAnswer, Command3WithRightOrWrongCheckByte) {
    for (const char* check : {"00", "5A"}) {
        const auto chunk = Hex(("FFFFFFFFFF863E010A1B2C031A0000" + Data24() + check).c_str());
        for (const auto& opt : {kPanel, kProbeLong}) {
            hart::Answer a;
            ASSERT_EQ(hart::ReadAnswer(chunk, opt, kAnalyser, a), hart::ReadResult::Ok);
            EXPECT_EQ(a.preambles, 5);
            EXPECT_EQ(a.delimiter, 0x86);
            EXPECT_EQ(a.command, 3);
            EXPECT_EQ(a.byteCount, 26);
            EXPECT_EQ(a.status1, 0);
            EXPECT_EQ(a.status2, 0);
            ASSERT_EQ(a.dataLength, 24);
            EXPECT_EQ(a.data[0], 0x10);
            EXPECT_EQ(a.data[23], 0x27);
        }
        // A separate read with the probe options, since under kPanel checkByte would stay 0.
        hart::Answer a;
        hart::ReadAnswer(chunk, kProbeLong, kAnalyser, a);
        EXPECT_EQ(a.checkByte, Hex(check)[0]);
    }
}

// Byte count 4 leaves two data bytes, 11 and 22. The final 33 stays unread under the panel
// options, and the chunk is still Ok.
TEST(ReadAnswer, NoPreambleReadsFromFirstByte) {
    hart::Answer a;
    ASSERT_EQ(hart::ReadAnswer(Hex("863E010A1B2C0004C000112233"), kPanel, kAnalyser, a),
              hart::ReadResult::Ok);
    EXPECT_EQ(a.preambles, 0);
    EXPECT_EQ(a.command, 0);
    EXPECT_EQ(a.status1, 0xC0);
    EXPECT_EQ(a.status2, 0x00);
    EXPECT_EQ(a.dataLength, 2);
    EXPECT_EQ(a.data[1], 0x22);
}

// FE 01 reads as 0xFE + 256 * 1 = 510, which moves the byte count one place on. The expected
// address {3} is padded with zeros, but a short answer compares only its first byte.
TEST(ReadAnswer, TwoByteCommandShiftsLaterFields) {
    hart::Answer a;
    ASSERT_EQ(hart::ReadAnswer(Hex("FFFF0603FE010300407799"), kProbeShort, {3}, a),
              hart::ReadResult::Ok);
    EXPECT_EQ(a.command, 510);
    EXPECT_EQ(a.byteCount, 3);
    EXPECT_EQ(a.status1, 0x00);
    EXPECT_EQ(a.status2, 0x40);
    EXPECT_EQ(a.dataLength, 1);
    EXPECT_EQ(a.data[0], 0x77);
    EXPECT_EQ(a.checkByte, 0x99);
}

// 0x28 announces 40 - 2 = 38 data bytes, numbered from 0x40. The last one kept is 0x59 and the
// next, 0x5A, is taken as the check byte; the rest of the chunk is ignored.
TEST(ReadAnswer, ByteCountForty_Keeps26AndNextByteIsCheckByte) {
    std::string hex = "86"
                      "3E010A1B2C"
                      "03"
                      "28"
                      "0000";
    for (int i = 0; i < 38; ++i)
        hex += QByteArray::number(i + 0x40, 16).toStdString();
    const auto chunk = Hex(hex.c_str());
    for (const auto& opt : {kPanel, kProbeLong}) {
        hart::Answer a;
        ASSERT_EQ(hart::ReadAnswer(chunk, opt, kAnalyser, a), hart::ReadResult::Ok);
        EXPECT_EQ(a.byteCount, 40);
        EXPECT_EQ(a.dataLength, 26);
        EXPECT_EQ(a.data[25], 0x40 + 25);
    }
    hart::Answer a;
    hart::ReadAnswer(chunk, kProbeLong, kAnalyser, a);
    EXPECT_EQ(a.checkByte, 0x40 + 26);
}

// Both status bytes are read even when the byte count is 0 or 1, so AA lands in checkByte in all
// three cases.
TEST(ReadAnswer, SmallByteCountsKeepNoData) {
    for (const char* bc : {"00", "01", "02"}) {
        hart::Answer a;
        ASSERT_EQ(hart::ReadAnswer(Hex((std::string("863E010A1B2C03") + bc + "4000AA").c_str()),
                                   kProbeLong, kAnalyser, a),
                  hart::ReadResult::Ok);
        EXPECT_EQ(a.dataLength, 0);
        EXPECT_EQ(a.checkByte, 0xAA);
    }
}

struct AddressCase {
    const char* name;
    hart::AnswerOptions options;
    const char* expected;
    const char* chunk;
    hart::ReadResult result;
};

class AnswerAddresses : public testing::TestWithParam<AddressCase> {};

// A short expected address fills only the first byte and leaves zeros behind it.
TEST_P(AnswerAddresses, AcceptOrReject) {
    const AddressCase& c = GetParam();
    hart::LongAddress expected{};
    const auto e = Hex(c.expected);
    std::copy(e.begin(), e.end(), expected.begin());
    hart::Answer a;
    EXPECT_EQ(hart::ReadAnswer(Hex(c.chunk), c.options, expected, a), c.result);
}

using R = hart::ReadResult;
// The chunks carry byte count 02, so no data follows the status. In probeLongOther the expected
// address starts with 3E, so its zero tail does not act as a wildcard and the differing last byte
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Rules, AnswerAddresses,
    testing::Values(
        AddressCase{"panelSame", kPanel, "3E010A1B2C", "FF863E010A1B2C0302000000", R::Ok},
        AddressCase{"panelOther", kPanel, "3E010A1B2C", "FF863E010A1B2D0302000000",
                    R::AddressMismatch},
        // hartpanel has no wildcard: it only ever sends to real addresses.
        AddressCase{"panelZeroIsNoWildcard", kPanel, "0000000000", "FF863E010A1B2C0302000000",
                    R::AddressMismatch},
        AddressCase{"probeLongZeroAcceptsAny", kProbeLong, "0000000000",
                    "FF86BE010A1B2C030200000000", R::Ok},
        AddressCase{"probeLongOther", kProbeLong, "3E00000000", "FF863E000000010302000000",
                    R::AddressMismatch},
        AddressCase{"probeShortZeroAcceptsAny", kProbeShort, "00", "FF060703020000AB", R::Ok},
        AddressCase{"probeShortSame", kProbeShort, "03", "FF060303020000AB", R::Ok},
        // The master bit is part of the comparison.
        AddressCase{"probeShortMasterBit", kProbeShort, "03", "FF068303020000AB",
                    R::AddressMismatch}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

struct TruncatedCase {
    const char* name;
    hart::AnswerOptions options;
    const char* chunk;
};

class TruncatedAnswers : public testing::TestWithParam<TruncatedCase> {};

// Chunks that get past the address must carry kAnalyser's, otherwise AddressMismatch would come
// back before the cut is reached.
TEST_P(TruncatedAnswers, AreNeverValid) {
    hart::Answer a;
    EXPECT_EQ(hart::ReadAnswer(Hex(GetParam().chunk), GetParam().options, kAnalyser, a),
              hart::ReadResult::Truncated);
}

// In inData, byte count 06 asks for four data bytes and only one is there. In probeNoCheckByte the
// single data byte is present and just the check byte is absent.
INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedAnswers,
    testing::Values(TruncatedCase{"empty", kPanel, ""},
                    TruncatedCase{"onlyPreamble", kPanel, "FFFFFFFF"},
                    TruncatedCase{"inAddress", kPanel, "863E010A"},
                    TruncatedCase{"beforeCommand", kPanel, "863E010A1B2C"},
                    TruncatedCase{"inTwoByteCommand", kPanel, "863E010A1B2CFE"},
                    TruncatedCase{"beforeStatus", kPanel, "863E010A1B2C031A"},
                    TruncatedCase{"inStatus", kPanel, "863E010A1B2C031A00"},
                    TruncatedCase{"inData", kPanel, "863E010A1B2C0306000011"},
                    TruncatedCase{"probeNoCheckByte", kProbeLong, "863E010A1B2C0303000011"}),
    [](const testing::TestParamInfo<TruncatedCase>& info) { return std::string(info.param.name); });

// The same bytes as the probeNoCheckByte case: only the options decide between Ok and Truncated.
TEST(ReadAnswer, PanelNeedsNoCheckByte) {
    hart::Answer a;
    EXPECT_EQ(hart::ReadAnswer(Hex("863E010A1B2C0303000011"), kPanel, kAnalyser, a),
              hart::ReadResult::Ok);
    EXPECT_EQ(a.data[0], 0x11);
}

} // namespace
