// Texts of status words for the answers being handled. For the device-status words that need
// the analyser's additional status, the command 48 exchange is made at most once per analyser
// while one answer is handled (its record, every status icon it sets, the identity box), and
// its outcome serves every text that answer needs; a failed exchange is not repeated for it.
// The next answer, also one handled inside a wait of this one, reads afresh. Outside the
// handling of an answer every text reads afresh, as ResponseText does.
#pragma once

#include "ResponseText.h"

#include <QString>

#include <cstdint>
#include <vector>

class TAddressManager;
class TDataManager;

class TAdditionalStatusCache {
public:
    // Both objects outlive the cache.
    TAdditionalStatusCache(TDataManager& dataManager, const TAddressManager& addresses)
        : dataManager_(dataManager), addresses_(addresses) {}

    // ResponseText of the word for the device number; never raises.
    QString ResponseText(uint16_t statusWord, int deviceNumber);

private:
    struct TEntry {
        uint64_t Answer; // the engine's number of the answer being handled
        int DeviceNumber;
        TAdditionalStatus Outcome;
    };
    // Drops the outcomes of answers whose handling has ended.
    void ForgetEndedAnswers();

    TDataManager& dataManager_;
    const TAddressManager& addresses_;
    std::vector<TEntry> entries_;
};
