// The "configuration changed" bit of the analysers' device status (0x40 of the device status
// byte): a master that is not this program changed a setting. The bit stays set in every answer
// until a master clears it, so the watch tells of each appearance once, per device.
#pragma once

#include <QSet>

#include <cstdint>

namespace changes {

inline constexpr uint8_t kConfigChangedBit = 0x40;

class TConfigChangedWatch {
public:
    // An answer of the device with this device status byte; true when the bit appears in it
    // (it was clear before). The first answer of a device in a run only sets the start: a bit
    // already set then was set before this run (by this program's own writes of an earlier
    // run too, since nothing here clears it), and who set it is not known.
    bool Appeared(int device, uint8_t deviceStatus) {
        const bool first = !seen_.contains(device);
        seen_.insert(device);
        if (!(deviceStatus & kConfigChangedBit)) {
            set_.remove(device);
            return false;
        }
        if (set_.contains(device))
            return false;
        set_.insert(device);
        return !first;
    }

private:
    QSet<int> seen_;
    QSet<int> set_;
};

} // namespace changes
