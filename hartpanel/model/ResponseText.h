// Text of a status word for an analyser. For the device-status words 0x8100, 0x8200, 0x8300,
// 0x8500, 0x8600 and 0x8700 the analyser is asked for its additional status (command 48, one
// attempt, waited for in the event loop) and the texts of its set bits are joined with ";".
#pragma once

#include <QString>

#include <cstdint>

class TAddressManager;
class TDataManager;
class TDevice;

// Never raises: a failed command 48 exchange gives an empty text, an answer with a non-zero
// status word the word's fallback text.
QString ResponseText(uint16_t statusWord, int deviceNumber, TDataManager& dataManager,
                     const TAddressManager& addresses);

// The kind's texts of the set bits of an additional-status byte, bit 0 first, joined with
// ";"; empty without a kind or without a set bit.
QString AdditionalStatusText(const TDevice* kind, uint8_t bits);
