// The simulator's own request parser and answer encoder, on literal bytes.
#include "SimFrame.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// Three preamble bytes, long-frame delimiter 82, five address bytes, command 03, byte count 00 and
// the check byte, which is the XOR from the delimiter on: 82^3E^01^0A^1B^2C^03^00 = 83.
const Bytes kCmd3 = {0xFF, 0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x03, 0x00, 0x83};

// Drains the parser after one Feed, since a single piece can complete several frames. With `quiet`
// false the bytes of an unfinished frame stay in the parser, so successive calls on the same
// object continue one stream; `quiet` true tells Next that the line has fallen silent.
std::vector<lmsim::Request> FeedAll(lmsim::RequestParser& p, const Bytes& bytes, bool quiet) {
    p.Feed(bytes.data(), bytes.size());
    std::vector<lmsim::Request> out;
    while (auto r = p.Next(quiet))
        out.push_back(*r);
    return out;
}

TEST(LmsimParser, WaitsForTheWholeFrame) {
    lmsim::RequestParser p;
    // Stops one short of the end: none of the 11 prefixes may yield a frame, and only the check
    // byte fed afterwards completes it.
    for (std::size_t i = 0; i + 1 < kCmd3.size(); ++i)
        EXPECT_TRUE(FeedAll(p, {kCmd3[i]}, false).empty()) << i;
    const auto got = FeedAll(p, {kCmd3.back()}, false);
    ASSERT_EQ(got.size(), 1u);
    // The raw bytes keep the preambles, so they compare equal to the whole input.
    EXPECT_EQ(got[0].raw, kCmd3);
    EXPECT_FALSE(got[0].isShort);
    EXPECT_EQ(got[0].address, (Bytes{0x3E, 0x01, 0x0A, 0x1B, 0x2C}));
    EXPECT_EQ(got[0].command, 3);
    EXPECT_TRUE(got[0].data.empty());
    EXPECT_TRUE(p.Empty());
}

TEST(LmsimParser, FindsFramesBehindGarbageAndBadFrames) {
    lmsim::RequestParser p;
    Bytes input = {0x00, 0x13, 0xFF, 0x37};
    // A frame with a wrong check byte, whose data holds a delimiter byte 0x02.
    const Bytes bad = {0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x80, 0x01, 0x02, 0x00};
    // The bad frame's XOR from 82 through the data byte 02 is 03, but it ends in 00. The parser
    // has to reject it and still find the good frame directly behind it.
    input.insert(input.end(), bad.begin(), bad.end());
    input.insert(input.end(), kCmd3.begin(), kCmd3.end());
    const auto got = FeedAll(p, input, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].raw, kCmd3);
    // A lower bound, so the test does not fix how many false starts the parser counts on the way.
    EXPECT_GE(p.BadFrames(), 1);
}

TEST(LmsimParser, ReadsDataShortFramesAndTwoByteCommands) {
    lmsim::RequestParser p;
    const Bytes cmd35 = {0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x23, 0x09,
                         0x3B, 0x41, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xD0};
    const Bytes shortCmd0 = {0xFF, 0x02, 0x81, 0x00, 0x00, 0x83};
    // The command's low byte comes first: FE 01 is 0x01 * 256 + 0xFE = 0x1FE. Count 01, data 05
    // and check 7B follow. The frame has no preambles and starts right after the short frame's
    // check byte 83.
    const Bytes twoByte = {0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0xFE, 0x01, 0x01, 0x05, 0x7B};
    Bytes input = cmd35;
    input.insert(input.end(), shortCmd0.begin(), shortCmd0.end());
    input.insert(input.end(), twoByte.begin(), twoByte.end());
    const auto got = FeedAll(p, input, false);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].command, 35);
    EXPECT_EQ(got[0].data, (Bytes{0x3B, 0x41, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(got[1].isShort);
    EXPECT_EQ(got[1].address, Bytes{0x81});
    EXPECT_EQ(got[1].command, 0);
    EXPECT_TRUE(got[2].twoByteCommand);
    EXPECT_EQ(got[2].command, 0x1FE);
    EXPECT_EQ(got[2].data, Bytes{0x05});
}

TEST(LmsimParser, ExpandedCommandWithoutDataReadsAsTwoBytes) {
    // Command 510 with no data: FE 01 00, check 82^3E^01^0A^1B^2C^FE^01^00 = 7F. Read as a
    // one-byte command the same bytes would also pass the check (FE, count 1, data 00).
    lmsim::RequestParser p;
    const auto got =
        FeedAll(p, {0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0xFE, 0x01, 0x00, 0x7F}, false);
    // Both readings have the same length and the same XOR, so the check byte cannot decide between
    // them; the parser has to treat FE as the start of a two-byte command.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].twoByteCommand);
    EXPECT_EQ(got[0].command, 510);
    EXPECT_TRUE(got[0].data.empty());
}

TEST(LmsimParser, QuietLineDropsAnIncompleteFrame) {
    lmsim::RequestParser p;
    // The byte count promises five data bytes but only 06 arrives, so four data bytes and the
    // check byte are still due.
    EXPECT_TRUE(
        FeedAll(p, {0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x80, 0x05, 0x06}, false)
            .empty());
    EXPECT_FALSE(p.Empty());
    // Feeds nothing; the quiet flag alone makes the parser give up the waiting bytes.
    EXPECT_TRUE(FeedAll(p, {}, true).empty());
    EXPECT_TRUE(p.Empty());
    // The next frame is read normally.
    EXPECT_EQ(FeedAll(p, kCmd3, false).size(), 1u);
}

TEST(LmsimParser, EncodesAnswersWithPreamblesAndCheckByte) {
    lmsim::RequestParser p;
    const auto requests = FeedAll(p, kCmd3, false);
    ASSERT_EQ(requests.size(), 1u);
    lmsim::Answer a = lmsim::AnswerFor(requests[0]);
    a.body = {0x40, 0x00};
    // The answer has five preambles although the request had three, and delimiter 86 in place of
    // 82. Byte count 02 is the size of the body, and the check byte is
    // 86^3E^01^0A^1B^2C^03^02^40^00 = C5.
    EXPECT_EQ(lmsim::Encode(a), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0x3E, 0x01, 0x0A, 0x1B,
                                       0x2C, 0x03, 0x02, 0x40, 0x00, 0xC5}));
}

// Frames cut at random places come out whole and in order.
TEST(LmsimParser, RandomPiecesGiveTheSameFrames) {
    const Bytes frames[] = {
        kCmd3,
        {0xFF, 0xFF, 0x82, 0x3E, 0x01, 0x0A, 0x1B, 0x2C, 0x23, 0x09,
         0x3B, 0x41, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xD0},
        {0xFF, 0x02, 0x81, 0x00, 0x00, 0x83},
    };
    Bytes stream;
    for (int i = 0; i < 30; ++i)
        stream.insert(stream.end(), frames[i % 3].begin(), frames[i % 3].end());
    // The fixed seed makes a failure repeatable, while the generator runs on across rounds so that
    // the cuts differ.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        lmsim::RequestParser p;
        std::vector<lmsim::Request> got;
        for (std::size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 9 bytes, cut down at the end of the stream. The short frame has 6
            // bytes, so a piece can span more than one frame boundary.
            const std::size_t n = std::min<std::size_t>(1 + random() % 9, stream.size() - at);
            const Bytes piece(stream.begin() + at, stream.begin() + at + n);
            for (auto& r : FeedAll(p, piece, false))
                got.push_back(r);
            at += n;
        }
        // A lost or extra frame would shift the i % 3 pairing below, so the count has to hold
        // first.
        ASSERT_EQ(got.size(), 30u) << round;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].raw, frames[i % 3]) << round << " " << i;
    }
}

// Random bytes never crash the parser, and whatever it takes out is a frame with a correct
// check byte (checked here by the test's own XOR).
TEST(LmsimParser, RandomBytesOnlyYieldFramesWithCorrectCheckBytes) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        lmsim::RequestParser p;
        Bytes noise(1 + random() % 600);
        for (uint8_t& b : noise) {
            // Plenty of delimiters and preambles, so that candidate frames are frequent.
            const int kind = byte(random) % 8;
            b = kind == 0 ? 0x82 : kind == 1 ? 0x02 : kind == 2 ? 0xFF : byte(random);
        }
        // The first pass feeds the noise and the second only reports silence, which can release
        // further frames held back behind an unfinished candidate; both passes are checked.
        for (bool quiet : {false, true}) {
            for (const auto& r : FeedAll(p, quiet ? Bytes{} : noise, quiet)) {
                std::size_t at = 0;
                while (r.raw[at] == 0xFF)
                    ++at;
                uint8_t x = 0;
                // Skips the preambles and leaves out the last byte, the check byte itself.
                for (std::size_t i = at; i + 1 < r.raw.size(); ++i)
                    x ^= r.raw[i];
                EXPECT_EQ(x, r.raw.back());
            }
        }
        EXPECT_TRUE(p.Empty());
    }
}

TEST(LmsimParser, HexTextRoundTrip) {
    Bytes b;
    ASSERT_TRUE(lmsim::FromHex("FF 82 3e", b));
    EXPECT_EQ(b, (Bytes{0xFF, 0x82, 0x3E}));
    EXPECT_EQ(lmsim::ToHex(b), "FF 82 3E");
    // A byte's two digits may not be split by a space, a non-hex digit is refused, and so is an
    // odd number of digits.
    EXPECT_FALSE(lmsim::FromHex("F F", b));
    EXPECT_FALSE(lmsim::FromHex("FG", b));
    EXPECT_FALSE(lmsim::FromHex("FFF", b));
}

} // namespace
