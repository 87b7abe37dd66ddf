// A HART device of another maker on the simulated line, so that a program looking for the
// analysers meets something that is not one: it answers command 0 with a fixed identity, in a
// short frame on its polling address and in a long frame to its own long address, and refuses
// every other command with response code 64.
#pragma once

#include "Analyser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lmsim {

class ForeignDevice {
public:
    ForeignDevice(uint8_t manufacturer, uint8_t deviceType, uint32_t deviceId,
                  uint8_t pollingAddress);

    // "MFR:TYPE:ID:POLL": manufacturer (00..3F) and device type codes and the 24-bit
    // identifier in hexadecimal, the polling address 0..15 in decimal. Nothing, with a reason,
    // for other text.
    static std::optional<ForeignDevice> Parse(const std::string& text, std::string& error);

    uint8_t PollingAddress() const { return polling_; }
    // "26:06:123456 polling address 5"
    std::string Describe() const;
    // Short frames: the low four bits of the address byte; long frames: manufacturer (without
    // master and burst bits), device type and identifier.
    bool IsAddressedBy(bool isShort, const std::vector<uint8_t>& address) const;
    Reply Handle(uint16_t command) const;

private:
    uint8_t manufacturer_;
    uint8_t deviceType_;
    uint32_t deviceId_;
    uint8_t polling_;
};

} // namespace lmsim
