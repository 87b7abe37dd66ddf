// Text of a status word for an analyser. For the device-status words 0x8100, 0x8200, 0x8300,
// 0x8500, 0x8600 and 0x8700 the analyser is asked for its additional status (command 48, one
// attempt, waited for in the event loop) and the texts of its set bits are joined with ";".
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class TAddressManager;
class TDataManager;
class TDevice;

// Never raises: a failed command 48 exchange gives an empty text, an answer with a non-zero
// status word the word's fallback text. Every call makes its own exchange; the model's
// TAdditionalStatusCache makes one per answer being handled.
QString ResponseText(uint16_t statusWord, int deviceNumber, TDataManager& dataManager,
                     const TAddressManager& addresses);

// The kind's texts of the set bits of an additional-status byte, bit 0 first, joined with
// ";"; empty without a kind or without a set bit.
QString AdditionalStatusText(const TDevice* kind, uint8_t bits);

// What one command 48 exchange with an analyser brought.
struct TAdditionalStatus {
    bool Answered = false;       // an answer came to the single attempt
    uint16_t Status = 0;         // the answer's status word
    std::optional<uint8_t> Bits; // its data byte 0, when it has one
};

// One command 48 exchange with the device (one attempt, waited for in the event loop). Never
// raises: a device without an entry or a failing exchange gives an outcome without answer.
TAdditionalStatus ReadAdditionalStatus(int deviceNumber, TDataManager& dataManager);

// The text of one of the six additional-status words from the outcome of the exchange: empty
// without an answer, the word's fallback text when the answer carries a status, else the bit
// texts of the device's kind. Never raises.
QString AdditionalStatusResponseText(uint16_t statusWord, const TAdditionalStatus& outcome,
                                     int deviceNumber, const TAddressManager& addresses);
