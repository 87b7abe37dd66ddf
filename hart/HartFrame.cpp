/*
 * Turns request fields into HART frame bytes and takes received chunks apart again. BuildRequest
 * sizes its buffer with RequestLength and closes the frame with CheckByte, while ReadAnswer walks
 * a chunk once through a bounds-checked cursor and returns at the first missing field or at an
 * address that does not fit. The functions share no state.
 */
#include "HartFrame.h"

#include <algorithm>

namespace hart {

LongAddress AnalyserLongAddress(uint32_t deviceId) {
    return {0x3E, 0x01, static_cast<uint8_t>(deviceId >> 16), static_cast<uint8_t>(deviceId >> 8),
            static_cast<uint8_t>(deviceId)};
}

uint8_t CheckByte(std::span<const uint8_t> bytes) {
    uint8_t x = 0;
    for (uint8_t b : bytes)
        x ^= b;
    return x;
}

// The closing 3 counts the delimiter, the byte count and the check byte. A long frame with 6
// preambles, command 129 and nine data bytes gives 6 + 5 + 1 + 9 + 3 = 24.
std::size_t RequestLength(int preambles, bool isShort, uint16_t command, std::size_t dataLength) {
    return static_cast<std::size_t>(std::max(preambles, 0)) + (isShort ? 1 : 5) +
           (command > 0xFF ? 2 : 1) + dataLength + 3;
}

std::vector<uint8_t> BuildRequest(int preambles, const FrameAddress& address, uint16_t command,
                                  std::span<const uint8_t> data) {
    std::vector<uint8_t> frame;
    frame.reserve(RequestLength(preambles, address.isShort, command, data.size()));
    frame.assign(static_cast<std::size_t>(std::max(preambles, 0)), 0xFF);
    // The parity starts here, at the delimiter. Including the preambles would invert the check
    // byte whenever their number is odd, since each 0xFF flips all bits.
    const std::size_t start = frame.size();
    if (address.isShort) {
        frame.push_back(kDelimiterShort);
        frame.push_back(address.bytes[0]);
    } else {
        frame.push_back(kDelimiterLong);
        frame.insert(frame.end(), address.bytes.begin(), address.bytes.end());
    }
    frame.push_back(static_cast<uint8_t>(command & 0xFF));
    if (command > 0xFF)
        frame.push_back(static_cast<uint8_t>(command >> 8));
    frame.push_back(static_cast<uint8_t>(data.size() & 0xFF));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(CheckByte(std::span(frame).subspan(start)));
    return frame;
}

namespace {

// Sequential reader over a chunk that refuses to step past its end.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Take(uint8_t& b) {
        if (pos_ >= bytes_.size())
            return false;
        b = bytes_[pos_++];
        return true;
    }
    bool Peek(uint8_t& b) const {
        if (pos_ >= bytes_.size())
            return false;
        b = bytes_[pos_];
        return true;
    }
    // Call only after a successful Peek, because this moves on without testing the end.
    void Skip() { ++pos_; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool AddressMatches(const Answer& a, const LongAddress& expected, const AnswerOptions& o) {
    const std::size_t n = a.addressLength;
    const bool expectedZero =
        std::all_of(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n),
                    [](uint8_t b) { return b == 0; });
    if (o.zeroAddressMatchesAny && expectedZero)
        return true;
    return std::equal(a.address.begin(), a.address.begin() + static_cast<std::ptrdiff_t>(n),
                      expected.begin());
}

} // namespace

ReadResult ReadAnswer(std::span<const uint8_t> chunk, const AnswerOptions& options,
                      const LongAddress& expected, Answer& out) {
    out = Answer{};
    out.addressLength = options.shortAddress ? 1 : 5;
    Cursor in(chunk);
    uint8_t b = 0;
    while (in.Peek(b) && b == 0xFF) {
        in.Skip();
        ++out.preambles;
    }
    if (!in.Take(out.delimiter))
        return ReadResult::Truncated;
    for (int i = 0; i < out.addressLength; ++i)
        if (!in.Take(out.address[static_cast<std::size_t>(i)]))
            return ReadResult::Truncated;
    // Checked before the command is read, so another device's answer that is cut after its address
    // gives AddressMismatch, not Truncated.
    if (!AddressMatches(out, expected, options))
        return ReadResult::AddressMismatch;
    if (!in.Take(b))
        return ReadResult::Truncated;
    out.command = b;
    if (b == 0xFE) {
        if (!in.Take(b))
            return ReadResult::Truncated;
        out.command = static_cast<uint16_t>(0xFE + 256 * b);
    }
    if (!in.Take(out.byteCount) || !in.Take(out.status1) || !in.Take(out.status2))
        return ReadResult::Truncated;
    // The byte count includes the two status bytes: 26 leaves 24 data bytes, 40 leaves 38 and is
    // cut to 26, and 0 or 1 would go negative and becomes 0.
    const int wanted = std::clamp(static_cast<int>(out.byteCount) - 2, 0, kMaxData);
    // dataLength is itself the loop counter, so a chunk that ends early still tells how many data
    // bytes were stored.
    for (; out.dataLength < wanted; ++out.dataLength)
        if (!in.Take(out.data[static_cast<std::size_t>(out.dataLength)]))
            return ReadResult::Truncated;
    if (options.readCheckByte && !in.Take(out.checkByte))
        return ReadResult::Truncated;
    return ReadResult::Ok;
}

} // namespace hart
