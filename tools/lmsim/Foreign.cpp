/*
 * Gives the simulated line a device with a fixed identity, built from a colon-separated text. The
 * constructor trims the identifier and polling address to their field widths, and the address test
 * and the command 0 answer both rely on that. IsAddressedBy decides whether a request is for this
 * device, and Handle then builds the answer without changing any state.
 */
#include "Foreign.h"

#include "Fault.h"

#include <cstdio>

namespace lmsim {

ForeignDevice::ForeignDevice(uint8_t manufacturer, uint8_t deviceType, uint32_t deviceId,
                             uint8_t pollingAddress)
    : manufacturer_(manufacturer), deviceType_(deviceType), deviceId_(deviceId & 0xFFFFFF),
      polling_(pollingAddress & 0x0F) {}

std::optional<ForeignDevice> ForeignDevice::Parse(const std::string& text, std::string& error) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Empty fields are kept, so "26::123456:5" still gives four parts and is refused for the empty
    // one. The text behind the last colon is added after the loop.
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(text.substr(from, colon - from));
    parts.push_back(text.substr(from));
    long manufacturer = 0, type = 0, id = 0, polling = 0;
    // The first three fields are written without a prefix, so "0x" is put in front to make
    // ParseInt read them as hexadecimal: "26" becomes 38. The length limit also refuses an
    // identifier padded beyond six digits, such as "0123456".
    if (parts.size() != 4 || parts[0].empty() || parts[1].empty() || parts[2].empty() ||
        parts[2].size() > 6 || !ParseInt("0x" + parts[0], 0, 0x3F, manufacturer) ||
        !ParseInt("0x" + parts[1], 0, 0xFF, type) || !ParseInt("0x" + parts[2], 0, 0xFFFFFF, id) ||
        !ParseInt(parts[3], 0, 15, polling)) {
        error = "bad foreign device '" + text +
                "' (expected MFR:TYPE:ID:POLL, e.g. 26:06:123456:5; MFR 00..3F)";
        return std::nullopt;
    }
    return ForeignDevice(static_cast<uint8_t>(manufacturer), static_cast<uint8_t>(type),
                         static_cast<uint32_t>(id), static_cast<uint8_t>(polling));
}

std::string ForeignDevice::Describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%06X polling address %u", manufacturer_, deviceType_,
                  deviceId_, polling_);
    return buf;
}

bool ForeignDevice::IsAddressedBy(bool isShort, const std::vector<uint8_t>& a) const {
    if (isShort)
        return a.size() == 1 && (a[0] & 0x0F) == polling_;
    // The top two bits of the first byte are masked off before comparing, so 0xA6 matches
    // manufacturer 0x26. The identifier follows with its high byte first.
    return a.size() == 5 && (a[0] & 0x3F) == manufacturer_ && a[1] == deviceType_ &&
           a[2] == ((deviceId_ >> 16) & 0xFF) && a[3] == ((deviceId_ >> 8) & 0xFF) &&
           a[4] == (deviceId_ & 0xFF);
}

Reply ForeignDevice::Handle(uint16_t command) const {
    Reply reply;
    // The refusal carries no data bytes, only the response code.
    if (command != 0) {
        reply.responseCode = kRcNotImplemented;
        return reply;
    }
    // Expansion code, manufacturer, device type, 5 preambles, universal revision 5, device
    // revision 3, software 1, hardware 8, flags 0, identifier.
    reply.data = {0xFE,
                  manufacturer_,
                  deviceType_,
                  0x05,
                  0x05,
                  0x03,
                  0x01,
                  0x08,
                  0x00,
                  static_cast<uint8_t>(deviceId_ >> 16),
                  static_cast<uint8_t>(deviceId_ >> 8),
                  static_cast<uint8_t>(deviceId_)};
    return reply;
}

} // namespace lmsim
