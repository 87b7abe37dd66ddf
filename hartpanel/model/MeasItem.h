// Measurement records and the per-device stream that owns them and keeps the analyser's last
// known settings.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TMeasStream;

// The analyser settings a stream keeps, each known on its own: a setting is known once an answer
// told it (a read, or the echo of a write the operator made). A setting that no answer told
// holds its start value, which is no value of the analyser.
enum class TSetting : uint8_t {
    AutoTemperature,
    ManualTemperature,
    RangeUnitKind,
    RangeLimits, // LowerRange and UpperRange, always told together
    Damping,
    AnalogMode,
    FixedCurrent,
    FirstElectrodeCheck,
    SecondElectrodeCheck,
    ParamPHi,
    ParamEi,
    ParamKs,
    FirstResistLow,
    FirstResistHigh,
    SecondResistLow,
    SecondResistHigh,
    CalibrationAllowed,
};

// One reading of an analyser (an answer to command 3) or one failed poll. A failure record
// has a non-zero response code (low byte of Status); its value fields stay zero and only
// Time, Status and StateText carry information.
class TMeasItem {
public:
    double Temperature = 0; // °C
    uint8_t UnitKind = 0;   // unit kind of Value (0 pH, 1 mV, 2 pNa, 3 g/l, 0xFF unknown code)
    QDateTime Time;         // local time of creation
    double Value = 0;
    QString Comment;               // the operator's, empty at creation
    double Current = 0;            // loop current, mA
    uint16_t Status = 0;           // status word, or 0xFFFF / 0xFFFE for a failed exchange
    TMeasStream* Stream = nullptr; // the stream holding the record (not owned)
    QString StateText;             // text of Status
    // Read back from an archive line that names no unit and has no entry in the unit file: the
    // unit kind (and so the value's decade) is a guess, and the chart leaves the value out.
    bool UnitUnknown = false;

    bool IsFailure() const { return (Status & 0xFF) != 0; }
};

// The state of one analyser: its records, oldest first, and the settings its answers told.
// Settings start as zero or false and are only ever overwritten by decoded answers; Knows says
// which of them an answer has told.
class TMeasStream {
public:
    explicit TMeasStream(int deviceNumber) : DeviceNumber(deviceNumber) {}
    TMeasStream(const TMeasStream&) = delete;
    TMeasStream& operator=(const TMeasStream&) = delete;

    // A new record stamped now, appended.
    TMeasItem* AddRecord();
    // A new record stamped now that is not in the list yet; AppendRecord hands it over. The
    // model fills a record completely before it becomes visible, because building its state
    // text may run the event loop (a nested exchange) during which readers look at the list.
    std::unique_ptr<TMeasItem> NewRecord();
    TMeasItem* AppendRecord(std::unique_ptr<TMeasItem> record);
    // Takes the record out of the list and frees it; a record of another stream is left alone.
    void RemoveRecord(const TMeasItem* record);
    int RecordCount() const { return static_cast<int>(records_.size()); }
    // 0 is the oldest.
    TMeasItem* RecordByIndex(int index) const {
        return records_.at(static_cast<size_t>(index)).get();
    }
    // The newest record, or null.
    TMeasItem* LastRecord() const { return records_.empty() ? nullptr : records_.back().get(); }
    // Frees every record; the settings stay.
    void Clear() { records_.clear(); }

    bool Knows(TSetting setting) const { return (known_ & Bit(setting)) != 0; }
    void SetKnown(TSetting setting, bool known = true) {
        known_ = known ? known_ | Bit(setting) : known_ & ~Bit(setting);
    }

    const int DeviceNumber;
    bool SecondElectrodeCheck = false;
    bool AutoTemperature = false;
    double LowerRange = 0; // in the wire unit of RangeUnitKind
    uint8_t RangeUnitKind = 0;
    double ManualTemperature = 0; // °C
    bool FirstElectrodeCheck = false;
    double Damping = 0; // s
    double UpperRange = 0;
    double ParamEi = 0; // mV
    uint8_t AnalogMode = 0;
    double ParamKs = 0;
    double ParamPHi = 0;
    bool SettingsKnown = false; // at least one settings answer was decoded
    bool CalibrationAllowed = false;
    double FixedCurrent = 0;     // mA
    double FirstResistHigh = 0;  // MΩ
    double FirstResistLow = 0;   // MΩ
    double SecondResistLow = 0;  // MΩ
    double SecondResistHigh = 0; // MΩ

private:
    static uint32_t Bit(TSetting setting) { return 1u << static_cast<unsigned>(setting); }

    std::vector<std::unique_ptr<TMeasItem>> records_;
    uint32_t known_ = 0;
};
