/*
 * Stores HART line settings in the component; OpenPort reads them later.
 */
#include "HartLine.h"

#include "Comm32.h"

namespace comm32 {

void SetUpHartLine(TComm32& comm) {
    comm.SetBaudRate(1200);
    comm.SetBits(8);
    comm.SetStopBits(1);
    comm.SetReadInterval(150);
}

} // namespace comm32
