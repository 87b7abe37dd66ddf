// A minimal serial client for the simulator's tests: opens the pseudo-terminal raw, writes
// literal request bytes and collects what comes back until the line falls silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class RawPort {
public:
    explicit RawPort(const std::string& path); // throws std::runtime_error
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    void Write(const Bytes& bytes);

    // Waits up to `firstByteMs` for a first byte, then reads until `silenceMs` pass without
    // one. Empty when nothing came.
    Bytes Read(int firstByteMs = 1000, int silenceMs = 50);

    // Write, then Read.
    Bytes Exchange(const Bytes& request, int firstByteMs = 1000);

    // Arrival times of the pieces of the last Read (for the pacing check).
    const std::vector<std::chrono::steady_clock::time_point>& Arrivals() const { return arrivals_; }

    // Waits until the other side hangs up; false if it did not within the time.
    bool WaitHangUp(int timeoutMs);

private:
    int fd_ = -1;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
};

// Test-side XOR of the bytes from the delimiter on (the first non-0xFF byte) to the end.
uint8_t XorFromDelimiter(const Bytes& frame, std::size_t endExclusive);
