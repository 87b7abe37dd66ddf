/*
 * Builds termios settings from a bit rate, character size and stop bits, hands them to a device,
 * and works out from such settings how long one character takes on the line. FillLineSettings and
 * CharacterTimeOf search the same rate table in opposite directions, so a rate added there serves
 * both. FillLineSettings only edits the structure in memory; the device sees nothing until
 * ApplyLineSettings is called with the result.
 */
#include "Termios.h"

#include "LineControl.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <termios.h>

namespace comm32 {

namespace {

// A rate missing here is refused by FillLineSettings, while CharacterTimeOf passes it on as rate
// 0.
constexpr struct {
    uint32_t rate;
    speed_t speed;
} kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
               {150, B150},       {200, B200},       {300, B300},       {600, B600},
               {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
               {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
               {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

} // namespace

// glibc reads the settings back after setting them and reports EINVAL when the parity bit did
// not stick; a pseudo-terminal has no parity and always drops it. Everything else must stick.
bool ApplyLineSettings(int fd, const termios& wanted) {
    if (::tcsetattr(fd, TCSANOW, &wanted) == 0)
        return true;
    // Any other error is a real refusal, and errno is left as tcsetattr set it.
    if (errno != EINVAL)
        return false;
    termios actual{};
    if (::tcgetattr(fd, &actual) != 0)
        return false;
    // Only PARENB is masked out: PARODD and every other control flag must still match.
    constexpr tcflag_t kParity = PARENB;
    return (actual.c_cflag & ~kParity) == (wanted.c_cflag & ~kParity) &&
           actual.c_iflag == wanted.c_iflag && actual.c_oflag == wanted.c_oflag &&
           actual.c_lflag == wanted.c_lflag && cfgetispeed(&actual) == cfgetispeed(&wanted) &&
           cfgetospeed(&actual) == cfgetospeed(&wanted);
}

// With 8 data bits and one stop bit at 1200 bit/s, a character with start and parity bits is 11
// bits long, about 9167 microseconds.
std::chrono::microseconds CharacterTimeOf(const termios& tio) {
    const speed_t speed = cfgetospeed(&tio);
    const auto* found = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                     [&](const auto& s) { return s.speed == speed; });
    const tcflag_t size = tio.c_cflag & CSIZE;
    const uint32_t bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return comm32::CharacterTime(found == std::end(kSpeeds) ? 0 : found->rate, bits,
                                 (tio.c_cflag & CSTOPB) != 0 ? 2 : 1);
}

bool FillLineSettings(termios& tio, uint32_t baudRate, uint32_t bits, uint32_t stopBits) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};

    if (stopBits > 2)
        return false;
    // Work on a copy, so that a refusal further down leaves the caller's tio untouched.
    termios result = tio;
    if (baudRate != 0) {
        const auto* found = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                         [&](const auto& s) { return s.rate == baudRate; });
        if (found == std::end(kSpeeds))
            return false;
        cfsetispeed(&result, found->speed);
        cfsetospeed(&result, found->speed);
    }
    // 0x0108 gives 8 and is accepted; 0x10 gives 16 and is refused below.
    const uint32_t size = bits & 0xFF;
    if (size != 0) {
        if (size < 5 || size > 8)
            return false;
        // CSIZE is a field of several bits, so it is cleared before the new size goes in. The
        // range check keeps the index valid: size 7 takes kSizes[2], CS7.
        result.c_cflag = (result.c_cflag & ~CSIZE) | kSizes[size - 5];
    }
    // Transparent 8-bit data: no character is interpreted, translated, echoed or checked, and
    // a break is not turned into a byte.
    result.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF |
                        IXANY | INPCK | IMAXBEL);
    result.c_iflag |= IGNBRK;
    result.c_oflag &= ~OPOST;
    result.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // CMSPAR left set together with PARENB would give mark or space parity instead of odd.
    result.c_cflag &= ~(CSTOPB | CRTSCTS | CMSPAR);
    result.c_cflag |= PARENB | PARODD | CLOCAL | CREAD;
    if (stopBits == 2)
        result.c_cflag |= CSTOPB;
    // Without canonical mode these two decide when a read returns: as soon as one byte is there,
    // with no timer.
    result.c_cc[VMIN] = 1;
    result.c_cc[VTIME] = 0;
    tio = result;
    return true;
}

} // namespace comm32
