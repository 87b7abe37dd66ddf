#include "SimFrame.h"

#include <array>

#include <bit>
#include <cctype>
#include <cstring>

namespace lmsim {

namespace {
// Preamble bytes kept while waiting for a delimiter; more than this is line noise.
constexpr std::size_t kMaxKeptPreamble = 64;
} // namespace

void RequestParser::Feed(const uint8_t* bytes, std::size_t length) {
    buffer_.insert(buffer_.end(), bytes, bytes + length);
}

RequestParser::Try RequestParser::TryParse(std::size_t at, int commandLength,
                                           std::size_t& end) const {
    const std::size_t addressLength = buffer_[at] == kRequestLong ? 5 : 1;
    const std::size_t countAt = at + 1 + addressLength + commandLength;
    if (countAt >= buffer_.size())
        return Try::Incomplete;
    end = countAt + 1 + buffer_[countAt]; // index of the check byte
    if (end >= buffer_.size())
        return Try::Incomplete;
    return Xor(buffer_.data() + at, end - at) == buffer_[end] ? Try::Good : Try::Bad;
}

RequestParser::Try RequestParser::TryFrame(std::size_t at, bool lineQuiet, std::size_t& end,
                                           int& commandLength) const {
    // A first command byte 0xFE announces the two-byte form (0xFE + 256 * next), so that form is
    // tried first there; otherwise the one-byte form is.
    const std::size_t commandAt = at + 1 + (buffer_[at] == kRequestLong ? 5 : 1);
    const bool expanded = commandAt < buffer_.size() && buffer_[commandAt] == 0xFE;
    for (const int length : expanded ? std::array{2, 1} : std::array{1, 2}) {
        std::size_t frameEnd = 0;
        const Try t = TryParse(at, length, frameEnd);
        if (t == Try::Good) {
            end = frameEnd;
            commandLength = length;
            return Try::Good;
        }
        if (t == Try::Incomplete && !lineQuiet)
            return Try::Incomplete;
    }
    return Try::Bad;
}

std::size_t RequestParser::CompleteFrameAfter(std::size_t at) const {
    for (std::size_t i = at + 1; i < buffer_.size(); ++i) {
        if (buffer_[i] != kRequestLong && buffer_[i] != kRequestShort)
            continue;
        std::size_t end = 0;
        int commandLength = 0;
        if (TryFrame(i, false, end, commandLength) == Try::Good) {
            // Keep the preamble bytes just before the frame.
            while (i > at + 1 && buffer_[i - 1] == 0xFF)
                --i;
            return i;
        }
    }
    return 0;
}

Request RequestParser::Take(std::size_t at, int commandLength, std::size_t end) {
    Request r;
    r.raw.assign(buffer_.begin(), buffer_.begin() + end + 1);
    r.isShort = buffer_[at] == kRequestShort;
    const std::size_t addressLength = r.isShort ? 1 : 5;
    r.address.assign(buffer_.begin() + at + 1, buffer_.begin() + at + 1 + addressLength);
    const std::size_t commandAt = at + 1 + addressLength;
    r.twoByteCommand = commandLength == 2;
    r.command = buffer_[commandAt];
    if (r.twoByteCommand)
        r.command = static_cast<uint16_t>(r.command + 256 * buffer_[commandAt + 1]);
    const std::size_t dataAt = commandAt + commandLength + 1;
    r.data.assign(buffer_.begin() + dataAt, buffer_.begin() + end);
    buffer_.erase(buffer_.begin(), buffer_.begin() + end + 1);
    return r;
}

std::optional<Request> RequestParser::Next(bool lineQuiet) {
    for (;;) {
        std::size_t at = 0;
        while (at < buffer_.size() && buffer_[at] == 0xFF)
            ++at;
        if (at == buffer_.size()) {
            if (lineQuiet)
                buffer_.clear();
            else if (buffer_.size() > kMaxKeptPreamble)
                buffer_.erase(buffer_.begin(), buffer_.end() - kMaxKeptPreamble);
            return std::nullopt;
        }
        const uint8_t delimiter = buffer_[at];
        if (delimiter != kRequestLong && delimiter != kRequestShort) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + at + 1);
            continue;
        }
        // A request's command takes one byte, or two (low byte first) for numbers above 255.
        // A first byte 0xFE reads as the two-byte form unless the check byte rules it out; any
        // other byte as the one-byte form unless the check byte rules that out.
        std::size_t end = 0;
        int commandLength = 0;
        const Try found = TryFrame(at, lineQuiet, end, commandLength);
        if (found == Try::Good)
            return Take(at, commandLength, end);
        if (found == Try::Incomplete) {
            // A byte of garbage that looks like a delimiter can announce a frame longer than
            // anything that follows; do not let it hold back a complete request behind it.
            const std::size_t later = CompleteFrameAfter(at);
            if (later == 0)
                return std::nullopt;
            ++badFrames_;
            buffer_.erase(buffer_.begin(), buffer_.begin() + later);
            continue;
        }
        ++badFrames_;
        // Not a frame that starts here: resynchronise on the byte after this delimiter, so a
        // real frame hidden behind garbage is still found.
        buffer_.erase(buffer_.begin(), buffer_.begin() + at + 1);
    }
}

Answer AnswerFor(const Request& request) {
    Answer a;
    a.isShort = request.isShort;
    a.address = request.address;
    if (request.twoByteCommand)
        a.command = {0xFE, static_cast<uint8_t>(request.command >> 8)};
    else
        a.command = {static_cast<uint8_t>(request.command)};
    return a;
}

std::vector<uint8_t> Encode(const Answer& answer) {
    std::vector<uint8_t> out(kAnswerPreambles, 0xFF);
    const std::size_t start = out.size();
    out.push_back(answer.isShort ? kAnswerShort : kAnswerLong);
    out.insert(out.end(), answer.address.begin(), answer.address.end());
    out.insert(out.end(), answer.command.begin(), answer.command.end());
    out.push_back(answer.byteCount ? *answer.byteCount : static_cast<uint8_t>(answer.body.size()));
    out.insert(out.end(), answer.body.begin(), answer.body.end());
    out.push_back(Xor(out.data() + start, out.size() - start));
    return out;
}

uint8_t Xor(const uint8_t* bytes, std::size_t length) {
    uint8_t x = 0;
    for (std::size_t i = 0; i < length; ++i)
        x ^= bytes[i];
    return x;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (high >= 0)
                return false;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        const int v = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return high < 0;
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(bits >> 24));
    out.push_back(static_cast<uint8_t>(bits >> 16));
    out.push_back(static_cast<uint8_t>(bits >> 8));
    out.push_back(static_cast<uint8_t>(bits));
}

float GetFloat(const uint8_t* b) {
    const uint32_t bits =
        (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return std::bit_cast<float>(bits);
}

} // namespace lmsim
