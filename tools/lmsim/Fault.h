// Misbehaviour of one simulated analyser, for testing how the programs cope with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lmsim {

inline constexpr int kDefaultLateMs = 2500;
inline constexpr int kDefaultNoiseBytes = 3;

// A set of fault clauses; several may be combined (e.g. "noise truncate 12").
struct Fault {
    std::optional<uint16_t> onlyCommand; // the fault concerns this command only
    bool silent = false;
    int fromAttempt = 0;              // answer from the Nth request of a command on
    std::map<uint16_t, int> attempts; // requests per command since the fault was set
    std::optional<uint8_t> responseCode;
    std::optional<uint8_t> deviceStatus;
    std::optional<uint8_t> status48; // command 48 then answers with this byte, status 0
    std::optional<uint8_t> byteCount;
    bool garbage = false;
    bool otherAddress = false;
    std::optional<int> truncateAfter;
    int lateMs = 0;
    int noiseBytes = 0;
    bool hangup = false;     // one-shot: the next request closes the line
    int hangupReopenMs = -1; // reopen that many ms later; -1 stays closed

    bool Active() const;
    bool Concerns(uint16_t command) const { return !onlyCommand || *onlyCommand == command; }
    std::string Describe() const;
};

// Parses the clauses after "fault <target>": "none" or a list of
//   command N | silent | from-attempt N | status RC DS [ADD48] | bytecount N | garbage |
//   other-address | truncate N | late [MS] | noise [N] | hangup [REOPEN_MS]
bool ParseFault(const std::vector<std::string>& words, Fault& out, std::string& error);

// Decimal, or hexadecimal with 0x; the whole text must be a number within [min, max].
bool ParseInt(const std::string& text, long min, long max, long& out);

} // namespace lmsim
