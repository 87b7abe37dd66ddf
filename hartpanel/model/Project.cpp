/*
 * Turns analyser answers and failed exchanges into records and settings, kept in one stream per
 * device number. RegisterHandlers ties each command to its handler: command 3 runs through
 * DynamicVars and DecodePoll and yields a record, the others through Settings, which finds the
 * stream and calls the command's store function. Some store functions read Selector to learn what
 * the answer is about, so it must still hold the request's value when the answer is handled.
 * Failures go to AddFailureRecord, which keeps them only for polls.
 */
#include "Project.h"

#include "AddressManager.h"
#include "AnswerData.h"
#include "CommandSet.h"
#include "Formatting.h"
#include "ResponseText.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>

namespace {

// A decoded field that should be there was not: the answer counts as undecodable.
struct EDecode {};

// Lets the decoding code read straight through: a missing value leaves by exception, and the catch
// blocks in DecodePoll and Settings pass it on as a link error.
template <typename T> T Need(std::optional<T> value) {
    if (!value)
        throw EDecode{};
    return *value;
}

} // namespace

TProject::TProject(TDataManager& dataManager, const TAddressManager& addresses)
    : dataManager_(dataManager), addresses_(addresses), statusTexts_(dataManager, addresses) {
    // The handlers capture `this`, so they are valid only while this object exists.
    RegisterHandlers();
}

TProject::~TProject() = default;

TMeasStream& TProject::FindOrCreateStream(int deviceNumber) {
    if (TMeasStream* stream = FindStream(deviceNumber))
        return *stream;
    // Each stream is allocated on its own, so references handed out earlier stay valid when the
    // list grows.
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
    // Both point at records that were just freed and must not outlive them. The streams themselves
    // and their settings stay.
    lastPollRecord_ = lastAppended_ = nullptr;
}

QString TProject::ResponseText(uint16_t statusWord, int deviceNumber) const {
    return statusTexts_.ResponseText(statusWord, deviceNumber);
}

void TProject::AddFailureRecord(uint16_t code) {
    // Failures of the pages' requests are theirs to show; only a failed poll is a record.
    if (dataManager_.LastCommand() != lmcmd::kReadDynamicVars)
        return;
    // A timeout brings no answer to take an address from, so the device is found by the address
    // the data manager expected to hear from.
    TMeasStream* stream =
        StreamOfDevice(addresses_.FindNumberByAddress(dataManager_.ExpectedAddress()));
    if (!stream)
        return;
    const int deviceNumber = stream->DeviceNumber;
    std::unique_ptr<TMeasItem> record = stream->NewRecord();
    // Both link codes, 0xFFFF and 0xFFFE, have a non-zero low byte, which is what makes IsFailure
    // true for the record.
    record->Status = code;
    record->StateText = ResponseText(code, deviceNumber);
    // The raw pointer is taken before the move below empties `record`.
    lastAppended_ = record.get();
    Append(*stream, std::move(record));
}

void TProject::AddRecordListener(TRecordListener listener) {
    // Empty listeners are dropped here, so Append can call every entry without testing it.
    if (listener)
        recordListeners_.push_back(std::move(listener));
}

void TProject::Append(TMeasStream& stream, std::unique_ptr<TMeasItem> record) {
    // The record joins the stream before the listeners run, so they already find it there. They
    // are called in the order they were added.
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

// A negative number gives null and creates nothing; callers test for that. Any other number
// creates the stream on first use.
TMeasStream* TProject::StreamOfDevice(int deviceNumber) {
    // Every device of the address book answers into a stream of its own, whether or not the
    // window has shown it yet (a poll resumed at start, a device never selected).
    return deviceNumber >= 0 ? &FindOrCreateStream(deviceNumber) : nullptr;
}

TMeasStream* TProject::StreamOfAnswer(const THartAnswer& answer) {
    return StreamOfDevice(addresses_.FindNumberByAddress(answer.Address));
}

void TProject::DynamicVars(const THartAnswer& answer) {
    // Cleared first so that an answer that adds no record, such as one from an address without a
    // stream, leaves lastPollRecord_ null instead of pointing at an older reading. A failed poll
    // leaves its failure record there.
    lastAppended_ = nullptr;
    DecodePoll(answer);
    lastPollRecord_ = lastAppended_;
}

void TProject::DecodePoll(const THartAnswer& answer) {
    try {
        // A device refuses a poll with the status bytes alone: that is a failed poll with the
        // device's own status word, not an undecodable answer.
        const bool refused = answer.ResponseCode != 0 && answer.ByteCount >= 2;
        const std::optional<lmcmd::Bytes> data = lmcmd::TableData(answer);
        if (!data && !refused) {
            AddFailureRecord(kStatusLinkError);
            return;
        }
        // An answer whose address gives no stream ends here without a record, even when it is a
        // refusal.
        TMeasStream* stream = StreamOfAnswer(answer);
        if (!stream)
            return;
        // Must come before `*data` is used: a refusal may have passed the first test without any
        // data, and beyond this point data is certain to be present.
        if (refused) {
            AddFailureRecord(answer.Status());
            return;
        }
        const lmcmd::TDynamicVars vars = Need(lmcmd::ReadDynamicVarsAnswer(*data));
        std::unique_ptr<TMeasItem> record = stream->NewRecord();
        record->Status = answer.Status();
        record->Current = vars.Current;
        record->UnitKind = lmcmd::UnitKindOfCode(vars.UnitCode);
        record->Value = vars.Value;
        record->Temperature = vars.Temperature;
        // May run a nested command 48 exchange; the record joins the list only when complete.
        record->StateText = ResponseText(record->Status, stream->DeviceNumber);
        // Set only after the state text is built and before the move, so it names this record and
        // not one left from an earlier step.
        lastAppended_ = record.get();
        Append(*stream, std::move(record));
    } catch (...) {
        // Data too short for the reader arrives here as EDecode, and the poll is recorded as a
        // link error.
        AddFailureRecord(kStatusLinkError);
    }
}

template <typename Store> void TProject::Settings(const THartAnswer& answer, Store store) {
    // Shared path of all commands except 3. An answer without usable data is dropped without a
    // record, unlike in DecodePoll.
    const std::optional<lmcmd::Bytes> data = lmcmd::TableData(answer);
    if (!data)
        return;
    TMeasStream* stream = StreamOfAnswer(answer);
    if (!stream)
        return;
    if (answer.ResponseCode != 0) {
        // A refusal leaves the stored settings as they were. AddFailureRecord checks the last
        // command itself, so a refused settings request adds no record while it is still the last
        // command.
        AddFailureRecord(answer.Status());
        return;
    }
    try {
        stream->SettingsKnown = true;
        // Store functions that use Need call it before they write, so data that are too short
        // change no setting field.
        store(*stream, *data);
    } catch (...) {
        AddFailureRecord(kStatusLinkError);
    }
}

void TProject::RegisterHandlers() {
    using namespace lmcmd;
    using Bytes = std::span<const uint8_t>;
    const auto handle = [this](uint16_t command, auto store) {
        // `store` is copied into the handler because the handler is called after RegisterHandlers
        // has returned. For the same reason the store functions below capture the local helpers by
        // value.
        SetHandler(command, [this, store](const THartAnswer& answer) { Settings(answer, store); });
    };
    // Parameters of commands 128 and 129 by index; 0 (manual temperature) only for 129.
    struct TParameter {
        // Points into the stream passed to `parameter` and is used at once, never kept.
        double* Field;
        TSetting Setting;
    };
    // Pairs the field with its known flag so that the two cannot be mismatched. Indexes without a
    // case, such as 4 and 5, give nothing, and the value is then ignored.
    const auto parameter = [](TMeasStream& s, int index) -> std::optional<TParameter> {
        switch (index) {
        case kParamManualTemperature:
            return TParameter{&s.ManualTemperature, TSetting::ManualTemperature};
        case kParamPHi:
            return TParameter{&s.ParamPHi, TSetting::ParamPHi};
        case kParamEi:
            return TParameter{&s.ParamEi, TSetting::ParamEi};
        case kParamKs:
            return TParameter{&s.ParamKs, TSetting::ParamKs};
        case kParamFirstResistLow:
            return TParameter{&s.FirstResistLow, TSetting::FirstResistLow};
        case kParamFirstResistHigh:
            return TParameter{&s.FirstResistHigh, TSetting::FirstResistHigh};
        case kParamSecondResistLow:
            return TParameter{&s.SecondResistLow, TSetting::SecondResistLow};
        case kParamSecondResistHigh:
            return TParameter{&s.SecondResistHigh, TSetting::SecondResistHigh};
        default:
            return std::nullopt;
        }
    };
    const auto store = [](TMeasStream& s, const TParameter& p, double value) {
        *p.Field = value;
        s.SetKnown(p.Setting);
    };
    // A new range unit leaves limits told in the old unit unknown.
    const auto storeUnit = [](TMeasStream& s, uint8_t kind) {
        // The comparison has to precede the assignment below, or the kinds would never differ.
        // With kind 0 stored, an answer of kind 1 drops the limits, while a repeated kind 0 keeps
        // them.
        if (!s.Knows(TSetting::RangeUnitKind) || s.RangeUnitKind != kind)
            s.SetKnown(TSetting::RangeLimits, false);
        s.RangeUnitKind = kind;
        s.SetKnown(TSetting::RangeUnitKind);
    };
    // The limits arrive together with their unit, so nothing has to be invalidated here.
    const auto storeRange = [](TMeasStream& s, uint8_t kind, double lower, double upper) {
        s.RangeUnitKind = kind;
        s.LowerRange = lower;
        s.UpperRange = upper;
        s.SetKnown(TSetting::RangeUnitKind);
        s.SetKnown(TSetting::RangeLimits);
    };
    const auto storeDamping = [](TMeasStream& s, double damping) {
        s.Damping = damping;
        s.SetKnown(TSetting::Damping);
    };
    const auto storeAnalog = [](TMeasStream& s, int mode, double current) {
        // A mode outside 0 to 2 leaves the stored mode and its flag alone; the current is stored
        // either way.
        if (mode >= kAnalogOn && mode <= kAnalogOff) {
            s.AnalogMode = static_cast<uint8_t>(mode);
            s.SetKnown(TSetting::AnalogMode);
        }
        s.FixedCurrent = current;
        s.SetKnown(TSetting::FixedCurrent);
    };
    const auto storeCheck = [](TMeasStream& s, int electrode, bool on) {
        // Any other electrode number is ignored.
        if (electrode == 0) {
            s.FirstElectrodeCheck = on;
            s.SetKnown(TSetting::FirstElectrodeCheck);
        } else if (electrode == 1) {
            s.SecondElectrodeCheck = on;
            s.SetKnown(TSetting::SecondElectrodeCheck);
        }
    };
    const auto storeAuto = [](TMeasStream& s, bool automatic) {
        s.AutoTemperature = automatic;
        s.SetKnown(TSetting::AutoTemperature);
    };
    const auto storeCalibration = [](TMeasStream& s, bool allowed) {
        s.CalibrationAllowed = allowed;
        s.SetKnown(TSetting::CalibrationAllowed);
    };

    // Registered directly and not through `handle`, because a poll must leave a record even when
    // it fails.
    SetHandler(kReadDynamicVars, [this](const THartAnswer& answer) { DynamicVars(answer); });
    handle(kReadOutputInfo, [=](TMeasStream& s, Bytes d) {
        const TOutputInfo o = Need(ReadOutputInfoAnswer(d));
        storeRange(s, UnitKindOfCode(o.UnitCode), o.Lower, o.Upper);
        storeDamping(s, o.Damping);
    });
    handle(kWriteDamping,
           [=](TMeasStream& s, Bytes d) { storeDamping(s, Need(ReadFloatAnswer(d))); });
    handle(kWriteRange, [=](TMeasStream& s, Bytes d) {
        const TRangeValues r = Need(ReadRangeAnswer(d));
        storeRange(s, UnitKindOfCode(r.UnitCode), r.Lower, r.Upper);
    });
    handle(kSetOutputCurrent, [=, this](TMeasStream& s, Bytes d) {
        // The mode comes from the selector set by SetOutputCurrent: a stop at exactly 4.0 sent 2,
        // so kAnalogOff is stored beside the echoed current. Selector is read when the answer
        // arrives, not at registration.
        storeAnalog(s, Selector, Need(ReadFloatAnswer(d)));
    });
    handle(kWriteRangeUnit, [=](TMeasStream& s, Bytes d) {
        storeUnit(s, UnitKindOfCode(Need(ReadRangeUnitAnswer(d))));
    });
    handle(kReadParameter, [=, this](TMeasStream& s, Bytes d) {
        const double value = Need(ReadFloatAnswer(d));
        if (Selector != kParamManualTemperature)
            if (const auto p = parameter(s, Selector))
                store(s, *p, value);
    });
    handle(kWriteParameter, [=, this](TMeasStream& s, Bytes d) {
        const double value = Need(ReadFloatAnswer(d));
        // Command 129 writes the manual temperature and the resistance limits only.
        if (Selector == kParamManualTemperature || Selector >= kParamFirstResistLow)
            if (const auto p = parameter(s, Selector))
                store(s, *p, value);
    });
    handle(kReadTemperatureMode, [=](TMeasStream& s, Bytes d) {
        const TTemperatureMode m = Need(ReadTemperatureModeAnswer(d));
        // An unrecognised mode leaves AutoTemperature unchanged, yet the manual temperature from
        // the same answer is still stored.
        if (m.Mode == kTemperatureAuto)
            storeAuto(s, true);
        else if (m.Mode == kTemperatureManual)
            storeAuto(s, false);
        s.ManualTemperature = m.ManualTemperature;
        s.SetKnown(TSetting::ManualTemperature);
    });
    // The answer has no data to read, so the mode that was sent is taken as the one now set.
    handle(kWriteTemperatureMode,
           [=, this](TMeasStream& s, Bytes) { storeAuto(s, Selector == kTemperatureAuto); });
    handle(kWriteElectrodeChecks, [=, this](TMeasStream& s, Bytes) {
        // Both checks are written each time: a selector of 2 turns the first off and the second
        // on.
        storeCheck(s, 0, (Selector & kCheckFirstElectrode) != 0);
        storeCheck(s, 1, (Selector & kCheckSecondElectrode) != 0);
    });
    handle(kReadElectrodeCheck, [=, this](TMeasStream& s, Bytes d) {
        // The answer tells only on or off; the selector says which electrode was asked about.
        storeCheck(s, Selector, Need(ReadElectrodeCheckAnswer(d)));
    });
    handle(kReadAnalogOutput, [=](TMeasStream& s, Bytes d) {
        const TAnalogOutput a = Need(ReadAnalogOutputAnswer(d));
        storeAnalog(s, a.Mode, a.FixedCurrent);
    });
    handle(kWriteCalibration,
           [=, this](TMeasStream& s, Bytes) { storeCalibration(s, Selector != 0); });
    handle(kReadCalibration,
           [=](TMeasStream& s, Bytes d) { storeCalibration(s, Need(ReadCalibrationAnswer(d))); });
}
