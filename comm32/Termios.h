// The line settings of an open port in termios terms: the program's one place that turns a speed
// and a character size into the device's settings, applies them, and tells the line time of a
// character for the RTS keying.
#pragma once

#include <chrono>
#include <cstdint>

struct termios;

namespace comm32 {

// Puts the line settings of an opened port into tio: the speed (0 keeps the device's), the
// data bits (low byte of bits: 5..8; 0 keeps the device's), odd parity, one stop bit, raw
// 8-bit transparent data, no flow control, the modem lines ignored (CLOCAL) and the receiver
// on. Everything else is left as the device reports it. False for a speed or a character
// size the line cannot take; tio is then unchanged.
bool FillLineSettings(termios& tio, uint32_t baudRate, uint32_t bits);

// tcsetattr, accepting what a pseudo-terminal does with parity (see the definition); false with
// errno set when the device does not take the settings.
bool ApplyLineSettings(int fd, const termios& wanted);

// The line time of one character with the settings in force (for the RTS keying).
std::chrono::microseconds CharacterTimeOf(const termios& tio);

} // namespace comm32
