// The simulator's own view of HART frames, kept apart from the programs' frame code on purpose:
// a fault there must not be mirrored here.
//
// A request is: any number of 0xFF preambles, delimiter 0x82 (5-byte long address) or 0x02
// (1-byte polling address), the command in one byte or two (low byte first), the byte count,
// the data and the check byte (XOR of every byte from the delimiter on). Requests reach the
// simulator as a byte stream in arbitrary pieces, so the parser accumulates bytes and takes a
// frame out only once it is complete and its check byte is right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lmsim {

inline constexpr uint8_t kRequestLong = 0x82;
inline constexpr uint8_t kRequestShort = 0x02;
inline constexpr uint8_t kAnswerLong = 0x86;
inline constexpr uint8_t kAnswerShort = 0x06;
inline constexpr int kAnswerPreambles = 5;

struct Request {
    std::vector<uint8_t> raw; // the whole frame as received, preambles included
    bool isShort = false;
    std::vector<uint8_t> address; // 5 bytes (long) or 1 byte (short), as received
    bool twoByteCommand = false;
    uint16_t command = 0; // low byte + 256 * high byte for two-byte commands
    std::vector<uint8_t> data;
};

class RequestParser {
public:
    void Feed(const uint8_t* bytes, std::size_t length);

    // Takes the next complete request with a correct check byte out of the buffer. Garbage and
    // frames with a wrong check byte are dropped on the way. `lineQuiet` says that no more
    // bytes are coming soon: a frame that is still incomplete then never completes and is
    // dropped instead of waited for.
    std::optional<Request> Next(bool lineQuiet);

    bool Empty() const { return buffer_.empty(); }
    void Clear() { buffer_.clear(); }
    // Candidate frames dropped for a wrong check byte (for diagnostics).
    int BadFrames() const { return badFrames_; }

private:
    enum class Try { Incomplete, Bad, Good };
    Try TryParse(std::size_t delimiterAt, int commandLength, std::size_t& end) const;
    // The one-byte command reading first, the two-byte one when the check byte rules it out.
    Try TryFrame(std::size_t delimiterAt, bool lineQuiet, std::size_t& end,
                 int& commandLength) const;
    // Start of a complete, correct frame after `delimiterAt` (its preambles included), or 0.
    std::size_t CompleteFrameAfter(std::size_t delimiterAt) const;
    Request Take(std::size_t delimiterAt, int commandLength, std::size_t end);

    std::vector<uint8_t> buffer_;
    int badFrames_ = 0;
};

// Answer frame before encoding. `body` holds the two status bytes and the data; the byte
// count is body.size() unless overridden (a fault can announce a count the body does not have).
struct Answer {
    bool isShort = false;
    std::vector<uint8_t> address;
    std::vector<uint8_t> command; // 1 byte, or FE and the high byte
    std::vector<uint8_t> body;
    std::optional<uint8_t> byteCount;
};

// The answer skeleton for a request: delimiter kind, address and command echoed.
Answer AnswerFor(const Request& request);

// Preambles, delimiter, address, command, byte count, body and a correct check byte.
std::vector<uint8_t> Encode(const Answer& answer);

uint8_t Xor(const uint8_t* bytes, std::size_t length);

// "FF 82 3E" style text, upper-case, one space between bytes.
std::string ToHex(const std::vector<uint8_t>& bytes);
// Parses hexadecimal bytes separated by spaces (or not separated); false on bad text.
bool FromHex(const std::string& text, std::vector<uint8_t>& out);

// Big-endian IEEE 754 single precision, the HART float encoding.
void PutFloat(std::vector<uint8_t>& out, float value);
float GetFloat(const uint8_t* bytes);

} // namespace lmsim
