#include "AdditionalStatusCache.h"

#include "DataCore.h"
#include "Formatting.h"

#include <algorithm>

QString TAdditionalStatusCache::ResponseText(uint16_t statusWord, int deviceNumber) {
    if (!NeedsAdditionalStatus(statusWord))
        return StatusWordText(statusWord);
    const uint64_t answer = dataManager_.AnswerInHand();
    if (answer == 0)
        return ::ResponseText(statusWord, deviceNumber, dataManager_, addresses_);
    ForgetEndedAnswers();
    const auto known = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) {
        return e.Answer == answer && e.DeviceNumber == deviceNumber;
    });
    if (known != entries_.end())
        return AdditionalStatusResponseText(statusWord, known->Outcome, deviceNumber, addresses_);
    // The exchange runs the event loop: answers handled meanwhile have numbers of their own
    // and may add entries, so none is held across it.
    const TAdditionalStatus outcome = ReadAdditionalStatus(deviceNumber, dataManager_);
    entries_.push_back({answer, deviceNumber, outcome});
    return AdditionalStatusResponseText(statusWord, outcome, deviceNumber, addresses_);
}

void TAdditionalStatusCache::ForgetEndedAnswers() {
    std::erase_if(entries_,
                  [this](const TEntry& e) { return !dataManager_.IsAnswerInHand(e.Answer); });
}
