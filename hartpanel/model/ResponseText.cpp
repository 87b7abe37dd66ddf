#include "ResponseText.h"

#include "AddressManager.h"
#include "CommandSet.h"
#include "DataCore.h"
#include "DeviceRegistry.h"
#include "Formatting.h"

#include <QStringList>

QString AdditionalStatusText(const TDevice* kind, uint8_t bits) {
    if (!kind)
        return QString();
    QStringList texts;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1u << bit))
            texts << kind->GetStatusText(bit);
    return texts.join(QLatin1Char(';'));
}

QString ResponseText(uint16_t statusWord, int deviceNumber, TDataManager& dataManager,
                     const TAddressManager& addresses) {
    if (!NeedsAdditionalStatus(statusWord))
        return StatusWordText(statusWord);
    try {
        const lmcmd::TRequest request = lmcmd::ReadAdditionalStatus();
        THartAnswer answer;
        if (!dataManager.RequestOnce(request.Command, deviceNumber, request.Data.data(),
                                     static_cast<int>(request.Data.size()), answer))
            return QString();
        if (answer.Status() != 0)
            return StatusWordText(statusWord);
        const std::optional<uint8_t> bits = lmcmd::ReadAdditionalStatusAnswer(
            std::span<const uint8_t>(answer.Data.data(), answer.DataLength()));
        const TAddressItem* item = addresses.FindItem(deviceNumber);
        if (!bits || !item)
            return QString();
        return AdditionalStatusText(item->DeviceClass, *bits);
    } catch (...) {
        return QString();
    }
}
