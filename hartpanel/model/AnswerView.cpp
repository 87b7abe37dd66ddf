/*
 * Turns one analyser answer into plain values for the page rows it concerns. ViewOf picks a
 * function by command number; that function reads the data through TBuilder, fills rows only when
 * the read succeeds, and then marks the rows whose icon takes the status word. A refused or
 * misshapen answer therefore still reaches the icons while the texts stay. Answers about one of
 * several subjects carry no usable subject here, so the caller's selector names the row.
 * IdentityLines stands apart and gives text instead of rows.
 */
#include "AnswerView.h"

#include "AnswerData.h"
#include "CommandSet.h"
#include "Formatting.h"

#include <QStringList>

#include <initializer_list>

namespace answerview {

namespace {

using namespace lmcmd;

// Builds the view of one answer.
class TBuilder {
public:
    // Keeps references only, so the answer and the locale must outlive the builder; ViewOf holds
    // it just for its own call.
    TBuilder(const THartAnswer& answer, const QLocale& locale) : answer_(answer), locale_(locale) {}

    // Indexing creates the row when it is absent, so merely touching a row puts it into the view,
    // with its optionals unset. Touch only rows the answer is about.
    TRowView& operator[](Row row) { return view_.Rows[row]; }
    void Text(Row row, const QString& text) { view_.Rows[row].Text = text; }
    void Value(Row row, int kind, double value) { Text(row, FormatValue(kind, value, locale_)); }
    void Status(std::initializer_list<Row> rows) {
        for (Row row : rows)
            view_.Rows[row].ShowsStatus = true;
    }
    // Empty for a non-zero response code, a byte count that breaks the length rule, or data the
    // reader rejects. The callers test this one result and set the status outside that test, so a
    // failure still shows on the icon.
    template <typename Reader> auto Read(Reader reader) const {
        return ReadSucceeded(answer_, reader, LengthRule(answer_.Command));
    }

    // The pages have always shown a parameter's value and the calibration permission from a
    // longer answer too (its leading bytes); every other answer only at its table's count.
    static TLength LengthRule(uint16_t command) {
        return command == kReadParameter || command == kWriteParameter ||
                       command == kReadCalibration
                   ? TLength::AtLeast
                   : TLength::Exact;
    }

    TAnswerView view_;

private:
    const THartAnswer& answer_;
    const QLocale& locale_;
};

// One answer feeds both pages: the settings fields get bare numbers because the unit has its own
// list there, while the control page gets number and unit in one text.
void OutputInfo(TBuilder& b, const QLocale& locale) {
    if (const auto o = b.Read(ReadOutputInfoAnswer)) {
        const uint8_t kind = UnitKindOfCode(o->UnitCode);
        b[Row::RangeUnits].Item = RangeUnitItem(kind);
        // Must agree with LimitText, which scales grams per litre by 1000; the kind's own unit
        // text beside the scaled number would be wrong by that factor.
        const QString unit = kind == kUnitGramPerLitre ? QStringLiteral("мг/л") : UnitText(kind, 0);
        const QString lower = LimitText(kind, o->Lower, locale);
        const QString upper = LimitText(kind, o->Upper, locale);
        b.Text(Row::Lower, lower);
        b.Text(Row::ControlLower, lower + u' ' + unit);
        b.Text(Row::High, upper);
        b.Text(Row::ControlHigh, upper + u' ' + unit);
        b.Value(Row::ControlAverage, kUnitSeconds, o->Damping);
        b.Value(Row::Average, kUnitSeconds, o->Damping);
    }
    b.Status({Row::ControlLower, Row::ControlHigh, Row::ControlAverage, Row::RangeUnits, Row::Lower,
              Row::High, Row::Average});
}

// Only the settings rows change here; the control page's limits are filled from kReadOutputInfo.
void Range(TBuilder& b, const QLocale& locale) {
    if (const auto r = b.Read(ReadRangeAnswer)) {
        const uint8_t kind = UnitKindOfCode(r->UnitCode);
        b[Row::RangeUnits].Item = RangeUnitItem(kind);
        b.Text(Row::Lower, LimitText(kind, r->Lower, locale));
        // The raw limit in the analyser's unit, not the mg/l figure shown in the text.
        b.view_.UpperChoicesFor = r->Lower;
        b.Text(Row::High, LimitText(kind, r->Upper, locale));
    }
    b.Status({Row::RangeUnits, Row::Lower, Row::High});
}

// The answer carries a current but no output mode, so whether the field may be edited follows from
// the list item the page shows now.
void OutputCurrent(TBuilder& b, const THartAnswer& answer, int analogItem) {
    if (const auto current = b.Read(ReadFloatAnswer)) {
        b.Value(Row::Analog, kUnitMilliAmpere, *current);
        b[Row::Analog].Enabled = analogItem == kItemAnalogStopped;
    }
    // Comes after the value, so that the word for the switched-off output is the text that
    // remains.
    b.Status({Row::Analog});
    // Response code 8: the output cannot be changed, it is off.
    if (answer.Status() == 8)
        b.Text(Row::Analog, QStringLiteral("Выключен"));
}

// The row and unit kind of a parameter of 128 (read) or 129 (write); false for a parameter the
// command does not show. The second electrode's limits are written the same way as the first
// one's, so their answers are shown the same way too.
bool ParameterRow(uint16_t command, int32_t parameter, Row& row, int& kind) {
    // The default for the four resistance limits; the other cases replace it. Row and kind may be
    // set even when the result is false, so the caller must drop them then.
    kind = kUnitMegaOhm;
    switch (parameter) {
    case kParamManualTemperature:
        // Shown from a write only: the read of the mode, in TemperatureMode, supplies this value
        // otherwise.
        row = Row::TempMeas, kind = kUnitCelsius;
        return command == kWriteParameter;
    case kParamPHi:
        row = Row::ControlpHi, kind = kUnitPH;
        return command == kReadParameter;
    case kParamEi:
        row = Row::ControlEi, kind = kUnitMV;
        return command == kReadParameter;
    case kParamKs:
        row = Row::ControlS, kind = kUnitPH;
        return command == kReadParameter;
    case kParamFirstResistLow:
        row = Row::ResistLow1;
        return true;
    case kParamFirstResistHigh:
        row = Row::ResistHigh1;
        return true;
    case kParamSecondResistLow:
        row = Row::ResistLow2;
        return true;
    case kParamSecondResistHigh:
        row = Row::ResistHigh2;
        return true;
    default:
        return false;
    }
}

void Parameter(TBuilder& b, uint16_t command, int32_t selector) {
    // The zero value is a real row, ControlTempMeas, so the builder must not be touched before
    // ParameterRow has accepted the selector.
    Row row{};
    int kind = 0;
    if (!ParameterRow(command, selector, row, kind))
        return; // an answer whose subject is unknown changes nothing
    if (const auto value = b.Read(ReadFloatAnswer))
        b.Value(row, kind, *value);
    b.Status({row});
}

void TemperatureMode(TBuilder& b) {
    if (const auto m = b.Read(ReadTemperatureModeAnswer)) {
        if (m->Mode == kTemperatureAuto) {
            b.Text(Row::ControlTempMeas, QStringLiteral("Автоматическое"));
            b[Row::TempMeasKind].Item = 1;
            b[Row::TempMeas].Enabled = false;
        } else if (m->Mode == kTemperatureManual) {
            b.Text(Row::ControlTempMeas, QStringLiteral("Ручное"));
            b[Row::TempMeasKind].Item = 0;
            b[Row::TempMeas].Enabled = true;
        }
        // Written in either mode, and also for a mode that is neither: then the list, the mode
        // text and the enabled state stay as they were.
        b.Value(Row::TempMeas, kUnitCelsius, m->ManualTemperature);
    } else {
        // With no readable mode the manual temperature is locked, although its text and the mode's
        // list are kept.
        b[Row::TempMeas].Enabled = false;
    }
    b.Status({Row::ControlTempMeas, Row::TempMeasKind, Row::TempMeas});
}

// Selector 0 is the measuring electrode and 1 the comparison one. Any other value returns before
// the status is set, so neither electrode's icon takes a word that may belong to something else.
void ElectrodeCheck(TBuilder& b, int32_t selector) {
    if (selector != 0 && selector != 1)
        return;
    const Row control = selector == 0 ? Row::ControlMeasEl : Row::ControlCompEl;
    const Row settings = selector == 0 ? Row::MeasEl : Row::CompEl;
    if (const auto on = b.Read(ReadElectrodeCheckAnswer)) {
        b.Text(control, *on ? QStringLiteral("Включен") : QStringLiteral("Выключен"));
        // Item 0 is on and 1 is off, the reverse of the calibration list below.
        b[settings].Item = *on ? 0 : 1;
    }
    b.Status({control, settings});
}

// Sets the list and the edit permission together, so the fixed current can be edited only while
// the output is stopped.
void AnalogOutput(TBuilder& b) {
    if (const auto a = b.Read(ReadAnalogOutputAnswer)) {
        switch (a->Mode) {
        case kAnalogOn:
            b.Text(Row::ControlAnalogAct, QStringLiteral("Включен"));
            b[Row::Analog].Item = 0;
            b[Row::Analog].Enabled = false;
            break;
        case kAnalogStopped:
            b.Text(Row::ControlAnalogAct, QStringLiteral("Остановлен"));
            b[Row::Analog].Item = kItemAnalogStopped;
            b[Row::Analog].Enabled = true;
            break;
        case kAnalogOff:
            b.Text(Row::ControlAnalogAct, QStringLiteral("Выключен"));
            // The list has no entry for a switched-off output. -1 clears the selection, whereas an
            // unset Item would leave the old one standing.
            b[Row::Analog].Item = -1;
            b[Row::Analog].Enabled = false;
            break;
        default:
            break;
        }
        // The fixed current is shown whatever the mode, an unknown one included.
        b.Value(Row::Analog, kUnitMilliAmpere, a->FixedCurrent);
    }
    b.Status({Row::ControlAnalogAct, Row::Analog});
}

// Item 1 means allowed. Longer answers are accepted too, through LengthRule.
void Calibration(TBuilder& b) {
    if (const auto allowed = b.Read(ReadCalibrationAnswer))
        b[Row::GradAllow].Item = *allowed ? 1 : 0;
    b.Status({Row::GradAllow});
}

// Other measured values have no row here, so their answers leave even the pH icon alone.
void MeasuredPH(TBuilder& b, int32_t selector) {
    if (selector != kMeasuredPH)
        return;
    if (const auto ph = b.Read(ReadFloatAnswer))
        b.Value(Row::ControlPHMeas, kUnitPH, *ph);
    b.Status({Row::ControlPHMeas});
}

} // namespace

// Each list item stands for two kinds, so the item alone does not tell millivolts from
// concentration, nor pH from pNa.
int RangeUnitItem(uint8_t kind) {
    if (kind == kUnitMV || kind == kUnitGramPerLitre)
        return kItemMilliVoltOrConcentration;
    if (kind == kUnitPH || kind == kUnitPNa)
        return kItemPHOrPNa;
    return -1;
}

// For example, 0.0125 g/l is formatted as 12.5 with the precision argument 2. Other kinds pass
// through unscaled.
QString LimitText(uint8_t kind, double value, const QLocale& locale) {
    if (kind == kUnitGramPerLitre)
        return FixedText(value * 1000, 2, locale);
    return FormatValue(kind, value, locale);
}

// An unlisted command gives an empty view, which changes no field and no icon. The selector must
// belong to this very request: a stale one would put the value in another parameter's row.
TAnswerView ViewOf(const THartAnswer& answer, int32_t selector, int analogItem,
                   const QLocale& locale) {
    TBuilder b(answer, locale);
    switch (answer.Command) {
    case kReadOutputInfo:
        OutputInfo(b, locale);
        break;
    case kWriteDamping:
        // Fills the settings field alone; the control page's damping comes with kReadOutputInfo.
        if (const auto damping = b.Read(ReadFloatAnswer))
            b.Value(Row::Average, kUnitSeconds, *damping);
        b.Status({Row::Average});
        break;
    case kWriteRange:
        Range(b, locale);
        break;
    case kSetOutputCurrent:
        OutputCurrent(b, answer, analogItem);
        break;
    case kWriteRangeUnit:
        // A unit kind outside the list gives -1 and so clears the selection.
        if (const auto unit = b.Read(ReadRangeUnitAnswer))
            b[Row::RangeUnits].Item = RangeUnitItem(UnitKindOfCode(*unit));
        b.Status({Row::RangeUnits});
        break;
    case kReadParameter:
    case kWriteParameter:
        Parameter(b, answer.Command, selector);
        break;
    case kReadTemperatureMode:
        TemperatureMode(b);
        break;
    case kWriteTemperatureMode: // writes without answer data show only their outcome
        b.Status({Row::TempMeasKind});
        break;
    case kWriteElectrodeChecks:
        b.Status({Row::MeasEl, Row::CompEl});
        break;
    case kReadElectrodeCheck:
        ElectrodeCheck(b, selector);
        break;
    case kReadAnalogOutput:
        AnalogOutput(b);
        break;
    case kWriteCalibration:
        b.Status({Row::GradAllow});
        break;
    case kReadCalibration:
        Calibration(b);
        break;
    case kReadMeasuredValue:
        MeasuredPH(b, selector);
        break;
    default:
        break;
    }
    return b.view_;
}

// Stricter than ReadSucceeded, which looks only at the response code: here the whole status word
// must be zero.
std::optional<QString> IdentityLines(const THartAnswer& answer) {
    if (answer.Command != kReadIdentity || answer.Status() != 0)
        return std::nullopt;
    const auto id = ReadSucceeded(answer, ReadIdentityAnswer);
    if (!id)
        return std::nullopt;
    // Padding to two digits keeps leading zeros: bytes 0A, 1B, 2C give 0A1B2C, not A1B2C.
    const auto hex = [](uint8_t byte) {
        return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    };
    const QStringList lines = {
        QStringLiteral("Код изготовителя: %1").arg(id->ManufacturerCode),
        QStringLiteral("Код типа устройства: %1").arg(id->DeviceTypeCode),
        QStringLiteral("Число преамбул: %1").arg(id->Preambles),
        QStringLiteral("Версия универсальных команд: %1").arg(id->UniversalRevision),
        QStringLiteral("Версия специфических команд: %1").arg(id->SpecificRevision),
        QStringLiteral("Версия программного обеспечения: %1").arg(id->SoftwareRevision),
        QStringLiteral("Версия аппаратного обеспечения: %1").arg(id->HardwareRevision),
        QStringLiteral("Флаги функций устройства: %1").arg(id->FunctionFlags),
        QStringLiteral("Идентификатор устройства: %1")
            .arg((hex(id->DeviceId[0]) + hex(id->DeviceId[1]) + hex(id->DeviceId[2])).toUpper()),
    };
    return lines.join(u'\n');
}

} // namespace answerview
