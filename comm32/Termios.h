// The line settings of an open port in termios terms: the program's one place that turns a speed
// and a character size into the device's settings, applies them, and tells the line time of a
// character for the RTS keying.
#pragma once

#include <chrono>
#include <cstdint>

struct termios;

namespace comm32 {

// Puts the line settings of an opened port into tio: the speed (0 keeps the device's), the
// data bits (low byte of bits: 5..8; 0 keeps the device's), odd parity, the stop bits (2: two;
// 0 and 1: one), raw 8-bit transparent data, no flow control, the modem lines ignored
// (CLOCAL) and the receiver on. Everything else is left as the device reports it. False for a
// speed, a character size or a number of stop bits the line cannot take; tio is then
// unchanged.
bool FillLineSettings(termios& tio, uint32_t baudRate, uint32_t bits, uint32_t stopBits = 1);

// tcsetattr, accepting what a pseudo-terminal does with parity (see the definition); false with
// errno set when the device does not take the settings.
bool ApplyLineSettings(int fd, const termios& wanted);

// The line time of one character with the settings in force (for the RTS keying).
std::chrono::microseconds CharacterTimeOf(const termios& tio);

} // namespace comm32
