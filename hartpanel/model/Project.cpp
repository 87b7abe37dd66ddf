#include "Project.h"

#include "AddressManager.h"
#include "CommandSet.h"
#include "Formatting.h"
#include "ResponseText.h"

#include <algorithm>
#include <exception>
#include <span>

namespace {

std::span<const uint8_t> DataOf(const THartAnswer& answer) {
    return {answer.Data.data(), static_cast<size_t>(answer.DataLength())};
}

// A decoded field that should be there was not: the answer counts as undecodable.
struct EDecode {};

template <typename T> T Need(std::optional<T> value) {
    if (!value)
        throw EDecode{};
    return *value;
}

} // namespace

TProject::TProject(TDataManager& dataManager, const TAddressManager& addresses)
    : dataManager_(dataManager), addresses_(addresses), statusTexts_(dataManager, addresses) {
    RegisterHandlers();
}

TProject::~TProject() = default;

TMeasStream& TProject::FindOrCreateStream(int deviceNumber) {
    if (TMeasStream* stream = FindStream(deviceNumber))
        return *stream;
    streams_.push_back(std::make_unique<TMeasStream>(deviceNumber));
    return *streams_.back();
}

TMeasStream* TProject::FindStream(int deviceNumber) const {
    for (const auto& stream : streams_)
        if (stream->DeviceNumber == deviceNumber)
            return stream.get();
    return nullptr;
}

void TProject::ClearAll() {
    for (const auto& stream : streams_)
        stream->Clear();
    lastPollRecord_ = lastAppended_ = nullptr;
}

QString TProject::ResponseText(uint16_t statusWord, int deviceNumber) const {
    return statusTexts_.ResponseText(statusWord, deviceNumber);
}

void TProject::AddFailureRecord(uint16_t code) {
    // Failures of the pages' requests are theirs to show; only a failed poll is a record.
    if (dataManager_.LastCommand() != lmcmd::kReadDynamicVars)
        return;
    const int deviceNumber = addresses_.FindNumberByAddress(dataManager_.ExpectedAddress());
    TMeasStream* stream = FindStream(deviceNumber);
    if (!stream)
        return;
    std::unique_ptr<TMeasItem> record = stream->NewRecord();
    record->Status = code;
    record->StateText = ResponseText(code, deviceNumber);
    lastAppended_ = record.get();
    Append(*stream, std::move(record));
}

void TProject::AddRecordListener(TRecordListener listener) {
    if (listener)
        recordListeners_.push_back(std::move(listener));
}

void TProject::Append(TMeasStream& stream, std::unique_ptr<TMeasItem> record) {
    const TMeasItem* added = stream.AppendRecord(std::move(record));
    for (const TRecordListener& listener : recordListeners_)
        listener(*added);
}

void TProject::LinkError() {
    AddFailureRecord(kStatusLinkError);
}

void TProject::AnswerTimeout() {
    AddFailureRecord(kStatusNoAnswer);
}

TMeasStream* TProject::StreamOfAnswer(const THartAnswer& answer) const {
    return FindStream(addresses_.FindNumberByAddress(answer.Address));
}

void TProject::DynamicVars(const THartAnswer& answer) {
    lastAppended_ = nullptr;
    DecodePoll(answer);
    lastPollRecord_ = lastAppended_;
}

void TProject::DecodePoll(const THartAnswer& answer) {
    try {
        // A device refuses a poll with the status bytes alone: that is a failed poll with the
        // device's own status word, not an undecodable answer.
        const bool refused = answer.ResponseCode != 0 && answer.ByteCount >= 2;
        if (answer.ByteCount != *lmcmd::AnswerByteCount(lmcmd::kReadDynamicVars) && !refused) {
            AddFailureRecord(kStatusLinkError);
            return;
        }
        TMeasStream* stream = StreamOfAnswer(answer);
        if (!stream)
            return;
        if (refused) {
            AddFailureRecord(answer.Status());
            return;
        }
        const lmcmd::TDynamicVars vars = Need(lmcmd::ReadDynamicVarsAnswer(DataOf(answer)));
        std::unique_ptr<TMeasItem> record = stream->NewRecord();
        record->Status = answer.Status();
        record->Current = vars.Current;
        record->UnitKind = lmcmd::UnitKindOfCode(vars.UnitCode);
        record->Value = vars.Value;
        record->Temperature = vars.Temperature;
        // May run a nested command 48 exchange; the record joins the list only when complete.
        record->StateText = ResponseText(record->Status, stream->DeviceNumber);
        lastAppended_ = record.get();
        Append(*stream, std::move(record));
    } catch (...) {
        AddFailureRecord(kStatusLinkError);
    }
}

template <typename Store>
void TProject::Settings(const THartAnswer& answer, int byteCount, Store store) {
    if (answer.ByteCount != byteCount)
        return;
    TMeasStream* stream = StreamOfAnswer(answer);
    if (!stream)
        return;
    if (answer.ResponseCode != 0) {
        AddFailureRecord(answer.Status());
        return;
    }
    try {
        stream->SettingsKnown = true;
        store(*stream, DataOf(answer));
    } catch (...) {
        AddFailureRecord(kStatusLinkError);
    }
}

void TProject::RegisterHandlers() {
    using namespace lmcmd;
    using Bytes = std::span<const uint8_t>;
    const auto handle = [this](uint16_t command, auto store) {
        SetHandler(command, [this, command, store](const THartAnswer& answer) {
            Settings(answer, *AnswerByteCount(command), store);
        });
    };
    // Parameters of commands 128 and 129 by index; 0 (manual temperature) only for 129.
    const auto parameter = [](TMeasStream& s, int index) -> double* {
        switch (index) {
        case kParamManualTemperature:
            return &s.ManualTemperature;
        case kParamPHi:
            return &s.ParamPHi;
        case kParamEi:
            return &s.ParamEi;
        case kParamKs:
            return &s.ParamKs;
        case kParamFirstResistLow:
            return &s.FirstResistLow;
        case kParamFirstResistHigh:
            return &s.FirstResistHigh;
        case kParamSecondResistLow:
            return &s.SecondResistLow;
        case kParamSecondResistHigh:
            return &s.SecondResistHigh;
        default:
            return nullptr;
        }
    };
    const auto isMode = [](int mode) { return mode >= kAnalogOn && mode <= kAnalogOff; };

    SetHandler(kReadDynamicVars, [this](const THartAnswer& answer) { DynamicVars(answer); });
    handle(kReadOutputInfo, [](TMeasStream& s, Bytes d) {
        const TOutputInfo o = Need(ReadOutputInfoAnswer(d));
        s.RangeUnitKind = UnitKindOfCode(o.UnitCode);
        s.LowerRange = o.Lower;
        s.UpperRange = o.Upper;
        s.Damping = o.Damping;
    });
    handle(kWriteDamping, [](TMeasStream& s, Bytes d) { s.Damping = Need(ReadFloatAnswer(d)); });
    handle(kWriteRange, [](TMeasStream& s, Bytes d) {
        const TRangeValues r = Need(ReadRangeAnswer(d));
        s.RangeUnitKind = UnitKindOfCode(r.UnitCode);
        s.UpperRange = r.Upper;
        s.LowerRange = r.Lower;
    });
    handle(kSetOutputCurrent, [this, isMode](TMeasStream& s, Bytes d) {
        const double current = Need(ReadFloatAnswer(d));
        if (isMode(Selector))
            s.AnalogMode = static_cast<uint8_t>(Selector);
        s.FixedCurrent = current;
    });
    handle(kWriteRangeUnit, [](TMeasStream& s, Bytes d) {
        s.RangeUnitKind = UnitKindOfCode(Need(ReadRangeUnitAnswer(d)));
    });
    handle(kReadParameter, [this, parameter](TMeasStream& s, Bytes d) {
        const double value = Need(ReadFloatAnswer(d));
        if (Selector != kParamManualTemperature)
            if (double* field = parameter(s, Selector))
                *field = value;
    });
    handle(kWriteParameter, [this, parameter](TMeasStream& s, Bytes d) {
        const double value = Need(ReadFloatAnswer(d));
        // Command 129 writes the manual temperature and the resistance limits only.
        if (Selector == kParamManualTemperature || Selector >= kParamFirstResistLow)
            if (double* field = parameter(s, Selector))
                *field = value;
    });
    handle(kReadTemperatureMode, [](TMeasStream& s, Bytes d) {
        const TTemperatureMode m = Need(ReadTemperatureModeAnswer(d));
        if (m.Mode == kTemperatureAuto)
            s.AutoTemperature = true;
        else if (m.Mode == kTemperatureManual)
            s.AutoTemperature = false;
        s.ManualTemperature = m.ManualTemperature;
    });
    handle(kWriteTemperatureMode,
           [this](TMeasStream& s, Bytes) { s.AutoTemperature = Selector == kTemperatureAuto; });
    handle(kWriteElectrodeChecks, [this](TMeasStream& s, Bytes) {
        s.FirstElectrodeCheck = (Selector & kCheckFirstElectrode) != 0;
        s.SecondElectrodeCheck = (Selector & kCheckSecondElectrode) != 0;
    });
    handle(kReadElectrodeCheck, [this](TMeasStream& s, Bytes d) {
        const bool on = Need(ReadElectrodeCheckAnswer(d));
        if (Selector == 0)
            s.FirstElectrodeCheck = on;
        else if (Selector == 1)
            s.SecondElectrodeCheck = on;
    });
    handle(kReadAnalogOutput, [isMode](TMeasStream& s, Bytes d) {
        const TAnalogOutput a = Need(ReadAnalogOutputAnswer(d));
        if (isMode(a.Mode))
            s.AnalogMode = a.Mode;
        s.FixedCurrent = a.FixedCurrent;
    });
    handle(kWriteCalibration,
           [this](TMeasStream& s, Bytes) { s.CalibrationAllowed = Selector != 0; });
    handle(kReadCalibration,
           [](TMeasStream& s, Bytes d) { s.CalibrationAllowed = Need(ReadCalibrationAnswer(d)); });
}
