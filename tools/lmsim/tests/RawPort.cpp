/*
 * Drives a terminal device through a raw file descriptor that the object owns from construction to
 * destruction. Requests are written whole, and answers are gathered by polling until a gap in the
 * line ends them. Each read also replaces the recorded arrival times, so these belong to the
 * latest answer only.
 */
#include "RawPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

RawPort::RawPort(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    // With both at 0, read returns at once with whatever is there; all waiting is left to poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
    // Drops bytes left over from earlier use, which would otherwise head the first answer.
    tcflush(fd_, TCIOFLUSH);
}

RawPort::~RawPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

void RawPort::Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        // write may take only part of the buffer, so the next round continues behind it.
        done += static_cast<std::size_t>(n);
    }
}

Bytes RawPort::Read(int firstByteMs, int silenceMs) {
    Bytes out;
    arrivals_.clear();
    int wait = firstByteMs;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || !(p.revents & POLLIN))
            return out;
        uint8_t buf[512];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            return out;
        arrivals_.push_back(std::chrono::steady_clock::now());
        out.insert(out.end(), buf, buf + n);
        // From the first piece on, the shorter limit applies afresh to each gap, not to the whole
        // answer.
        wait = silenceMs;
    }
}

Bytes RawPort::Exchange(const Bytes& request, int firstByteMs) {
    Write(request);
    return Read(firstByteMs);
}

bool RawPort::WaitHangUp(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs);
    return r > 0 && (p.revents & (POLLHUP | POLLERR));
}

// Passing size - 1 leaves out the check byte, so the result can be compared with it.
uint8_t XorFromDelimiter(const Bytes& frame, std::size_t endExclusive) {
    std::size_t i = 0;
    while (i < frame.size() && frame[i] == 0xFF)
        ++i;
    uint8_t x = 0;
    for (; i < endExclusive && i < frame.size(); ++i)
        x ^= frame[i];
    return x;
}
