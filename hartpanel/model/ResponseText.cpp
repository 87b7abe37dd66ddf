/*
 * Turns a status word into text, with traffic only for words that need the additional status.
 * ResponseText runs two independent halves in order: the exchange packs its result into a
 * TAdditionalStatus, then that outcome is worded without contacting the analyser, so a caller can
 * reuse one outcome.
 */
#include "ResponseText.h"

#include "AddressManager.h"
#include "CommandSet.h"
#include "DataCore.h"
#include "DeviceRegistry.h"
#include "Formatting.h"

#include <QStringList>

#include <span>

QString AdditionalStatusText(const TDevice* kind, uint8_t bits) {
    if (!kind)
        return QString();
    QStringList texts;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1u << bit))
            texts << kind->GetStatusText(bit);
    // Bits 0x05 give the texts of bits 0 and 2 with one ";" between them.
    return texts.join(QLatin1Char(';'));
}

TAdditionalStatus ReadAdditionalStatus(int deviceNumber, TDataManager& dataManager) {
    TAdditionalStatus outcome;
    try {
        const lmcmd::TRequest request = lmcmd::ReadAdditionalStatus();
        THartAnswer answer;
        if (!dataManager.RequestOnce(request.Command, deviceNumber, request.Data.data(),
                                     static_cast<int>(request.Data.size()), answer))
            return outcome;
        outcome.Answered = true;
        outcome.Status = answer.Status();
        // The span ends at the answer's data length, so unused buffer bytes are not read as status
        // bits.
        outcome.Bits = lmcmd::ReadAdditionalStatusAnswer(
            std::span<const uint8_t>(answer.Data.data(), answer.DataLength()));
    } catch (...) {
        // Drops fields already set when decoding throws after Answered became true.
        outcome = TAdditionalStatus{};
    }
    return outcome;
}

QString AdditionalStatusResponseText(uint16_t statusWord, const TAdditionalStatus& outcome,
                                     int deviceNumber, const TAddressManager& addresses) {
    try {
        if (!outcome.Answered)
            return QString();
        // The fallback words the original statusWord, not outcome.Status.
        if (outcome.Status != 0)
            return StatusWordText(statusWord);
        const TAddressItem* item = addresses.FindItem(deviceNumber);
        if (!outcome.Bits || !item)
            return QString();
        return AdditionalStatusText(item->DeviceClass, *outcome.Bits);
    } catch (...) {
        return QString();
    }
}

QString ResponseText(uint16_t statusWord, int deviceNumber, TDataManager& dataManager,
                     const TAddressManager& addresses) {
    if (!NeedsAdditionalStatus(statusWord))
        return StatusWordText(statusWord);
    return AdditionalStatusResponseText(statusWord, ReadAdditionalStatus(deviceNumber, dataManager),
                                        deviceNumber, addresses);
}
