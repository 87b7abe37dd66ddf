// TProject: the measurement model. As the first answer observer of the transaction engine it
// turns every answer of an analyser into stored state: a record per answer to command 3 (and
// per failed poll), the last known settings for the answers of the settings commands. It
// keeps one TMeasStream per device number, created with the first answer of a device of the
// address book when the window has not asked for it before.
#pragma once

#include "AdditionalStatusCache.h"
#include "DataCore.h"
#include "MeasItem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAddressManager;

class TProject : public TDispatchingObserver {
public:
    // Both objects outlive the model; it reads the engine's last request and the address book
    // to find the device of an answer, and asks the engine for the additional status.
    TProject(TDataManager& dataManager, const TAddressManager& addresses);
    ~TProject() override;
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // The stream of the device number, created empty and appended when missing.
    TMeasStream& FindOrCreateStream(int deviceNumber);
    TMeasStream* FindStream(int deviceNumber) const;
    int StreamCount() const { return static_cast<int>(streams_.size()); }
    TMeasStream* StreamByIndex(int index) const {
        return streams_.at(static_cast<size_t>(index)).get();
    }

    // Empties every stream's records; the settings stay.
    void ClearAll();
    // While the pending command is 3: a record with this status word and its text for the
    // device last addressed. Otherwise nothing.
    void AddFailureRecord(uint16_t code);

    // Text of a status word for a device number; for the six additional-status words this
    // asks the analyser (a nested command 48 exchange), at most once per analyser while one
    // answer is handled: the record, the status icons and the identity box of that answer
    // share what it brought (TAdditionalStatusCache).
    QString ResponseText(uint16_t statusWord, int deviceNumber) const;

    // What the requesting code tells the decoders before commands whose answer does not name
    // its subject (40, 128, 129, 131, 133, 134, 136, 138).
    int32_t Selector = 0;

    // The record the last poll answer (command 3) gave its stream, or null when it gave none
    // (no entry in the address book, or a refusal while another command was pending). Valid until
    // the next poll answer or until records are removed.
    const TMeasItem* LastPollRecord() const { return lastPollRecord_; }

    // Called with every record right after it joined its stream (readings and failure
    // records alike), in the order they were added; listeners run on the window thread and
    // must not start an exchange.
    using TRecordListener = std::function<void(const TMeasItem& record)>;
    void AddRecordListener(TRecordListener listener);

    void LinkError() override;     // failure record 0xFFFE
    void AnswerTimeout() override; // failure record 0xFFFF

private:
    // The stream of a device of the address book (created when missing), or null for a number
    // the book does not hold (-1).
    TMeasStream* StreamOfDevice(int deviceNumber);
    // The stream of the analyser that sent the answer, or null when the book does not know it.
    TMeasStream* StreamOfAnswer(const THartAnswer& answer);
    void DynamicVars(const THartAnswer& answer);
    void DecodePoll(const THartAnswer& answer);
    // The frame shared by the settings commands: the byte count of the command table
    // (AnswerData.h), stream, response code, then `store` on the stream with the answer's data.
    template <typename Store> void Settings(const THartAnswer& answer, Store store);
    void RegisterHandlers();
    // Appends a complete record to its stream and tells the listeners.
    void Append(TMeasStream& stream, std::unique_ptr<TMeasItem> record);

    TDataManager& dataManager_;
    const TAddressManager& addresses_;
    mutable TAdditionalStatusCache statusTexts_;
    std::vector<std::unique_ptr<TMeasStream>> streams_;
    const TMeasItem* lastPollRecord_ = nullptr;
    const TMeasItem* lastAppended_ = nullptr; // by AddFailureRecord
    std::vector<TRecordListener> recordListeners_;
};
