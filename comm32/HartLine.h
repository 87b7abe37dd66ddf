// The settings of a serial port that carries HART through a modem, kept in one place for every
// program that talks HART.
#pragma once

class TComm32;

namespace comm32 {

// Sets up the component for a HART line before it opens: 1200 bit/s, 8 data bits, odd parity
// (which the component always applies), one stop bit, and a read interval of 150 ms. An answer
// arrives as one burst; 150 ms of silence, far more than a gap inside a frame at 1200 bit/s,
// ends the chunk and so the answer. The port name and the line control are left as they are.
void SetUpHartLine(TComm32& comm);

} // namespace comm32
