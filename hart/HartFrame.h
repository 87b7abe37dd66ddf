// HART data-link frames as both programs build and read them.
//
// Requests: P preambles of 0xFF, delimiter 0x82 (long, 5-byte unique address) or 0x02 (short,
// 1-byte polling address), the command in one byte (0..255) or two bytes (low byte first),
// the byte count, the data and the longitudinal parity (XOR from the delimiter on).
//
// Answers: one received chunk is one answer, read from its first byte. Leading 0xFF bytes are
// skipped, the next byte is taken as the delimiter whatever it is, then the address (1 or 5
// bytes), the command (a first byte 0xFE means two bytes: 0xFE + 256 * next), the byte count,
// two status bytes and min(byte count - 2, 26) data bytes. Neither program verifies the
// delimiter, the command or the check byte. The differences between the two programs are the
// options of AnswerOptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hart {

inline constexpr int kMaxData = 26;
inline constexpr uint8_t kDelimiterLong = 0x82;
inline constexpr uint8_t kDelimiterShort = 0x02;

using LongAddress = std::array<uint8_t, 5>;

// Address of a request: a short frame uses only bytes[0] (the polling address).
struct FrameAddress {
    bool isShort = false;
    LongAddress bytes{};
};

// Long address of an analyser: 3E 01 and the low 24 bits of the identification number,
// most significant byte first.
LongAddress AnalyserLongAddress(uint32_t deviceId);

// XOR of the bytes (the HART longitudinal parity).
uint8_t CheckByte(std::span<const uint8_t> bytes);

// Length of the request frame BuildRequest gives for these sizes.
std::size_t RequestLength(int preambles, bool isShort, uint16_t command, std::size_t dataLength);

// Builds a request frame. A negative preamble count counts as none; callers refuse such
// counts before they get here. The byte count is the data length modulo 256.
std::vector<uint8_t> BuildRequest(int preambles, const FrameAddress& address, uint16_t command,
                                  std::span<const uint8_t> data);

struct AnswerOptions {
    // Address length read: 1 after a short request, else 5.
    bool shortAddress = false;
    // An expected address of all zero bytes (long) or 0 (short) accepts any address.
    bool zeroAddressMatchesAny = false;
    // The byte after the kept data is the check byte: a chunk that ends before it is
    // incomplete. When false, the check byte is neither read nor required.
    bool readCheckByte = false;
};

struct Answer {
    int preambles = 0; // leading 0xFF bytes
    uint8_t delimiter = 0;
    uint8_t addressLength = 5;
    LongAddress address{}; // as received; short answers use address[0]
    uint16_t command = 0;
    uint8_t byteCount = 0;
    uint8_t status1 = 0; // response code
    uint8_t status2 = 0; // field device status
    std::array<uint8_t, kMaxData> data{};
    int dataLength = 0;    // bytes of data kept: min(byteCount - 2, 26), 0 when byteCount < 2
    uint8_t checkByte = 0; // only with readCheckByte
};

enum class ReadResult {
    Ok,
    AddressMismatch, // an answer of another device; not an answer to the request
    Truncated,       // the chunk ends before a field that is read from it
};

// Takes a chunk apart. `expected` is the request's address (first byte only for short
// frames). Never reads a byte beyond the chunk. On Truncated, `out` holds the fields read so
// far and zeros after them; it is never a valid answer.
ReadResult ReadAnswer(std::span<const uint8_t> chunk, const AnswerOptions& options,
                      const LongAddress& expected, Answer& out);

} // namespace hart
