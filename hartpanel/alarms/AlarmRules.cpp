// The per-device alarm rules: limits with delay and deadband, the analyser's status, no answer.
#include "AlarmRules.h"

#include "Formatting.h"

#include <QLocale>

namespace alarms {

namespace {

// Turns the readings of one device, fed one after the other, into raised and cleared transitions.
// Evaluate first sorts a record into failed poll, answer with a response code or usable answer.
// For a usable answer it converts the value with ValueInLimitUnit and hands each limit to Limit;
// the status and no-answer checks follow. They share state_, one active flag and one run counter
// per kind, so records must arrive in time order and a skipped check leaves its kind as it was.
// The helpers above build the Russian text that goes out with a transition.
constexpr uint8_t kPh = 0, kMillivolt = 1, kPna = 2, kConcentration = 3, kCurrent = 5;

bool IsFailedPoll(uint16_t status) {
    return status == kStatusNoAnswer || status == kStatusLinkError;
}

int Decimals(uint8_t limitUnitKind) {
    switch (limitUnitKind) {
    case kMillivolt:
        return 1;
    case kConcentration:
        return 3;
    default:
        return 2;
    }
}

// The operator reads the texts in Russian whatever the machine's locale.
QString Number(double value, int decimals) {
    return FixedText(value, decimals, QLocale(QLocale::Russian, QLocale::Russia));
}

// "pH 9,12", "152,0 мВ", "Т 45,2 °C"
QString Quantity(uint8_t limitUnitKind, double value, bool temperature) {
    // Temperature ignores the unit kind of the value limits: one decimal and °C whatever they are
    // in.
    if (temperature)
        return QStringLiteral("%1 °C").arg(Number(value, 1));
    const QString unit = LimitUnitText(limitUnitKind);
    const QString number = Number(value, Decimals(limitUnitKind));
    if (limitUnitKind == kPh || limitUnitKind == kPna)
        return unit + QLatin1Char(' ') + number;
    return number + QLatin1Char(' ') + unit;
}

bool IsTemperature(TAlarmKind kind) {
    return kind == TAlarmKind::TemperatureLow || kind == TAlarmKind::TemperatureHigh;
}

} // namespace

std::optional<double> ValueInLimitUnit(const TReading& reading, uint8_t limitUnitKind) {
    // Tested before the reading's own unit, so limits in mA work for a reading whose UnitKind is
    // something else or unknown.
    if (limitUnitKind == kCurrent)
        return reading.Current;
    if (reading.UnitKind != limitUnitKind)
        return std::nullopt;
    // A reading of 0.012 g/l becomes 12 mg/l and is compared with limits typed in mg/l.
    if (limitUnitKind == kConcentration)
        return reading.Value * 1000.0; // g/l on the wire, mg/l in the settings
    if (limitUnitKind == kPh || limitUnitKind == kMillivolt || limitUnitKind == kPna)
        return reading.Value;
    // Equal kinds are not enough: a kind outside the list above gives no value, so Evaluate leaves
    // the value limits alone.
    return std::nullopt;
}

QString LimitUnitText(uint8_t limitUnitKind) {
    switch (limitUnitKind) {
    case kPh:
        return QStringLiteral("pH");
    case kMillivolt:
        return QStringLiteral("мВ");
    case kPna:
        return QStringLiteral("pNa");
    case kConcentration:
        return QStringLiteral("мг/л");
    case kCurrent:
        return QStringLiteral("мА");
    }
    return {};
}

TAlarmRules::TAlarmRules(const TDeviceAlarmSettings& settings) : settings_(settings) {}

// Must agree with the conditions in Evaluate: TLineAlarms::SetSettings clears the active alarms
// for which this returns false. A disabled device has no kind set, so switching it off drops all
// its active alarms.
bool TAlarmRules::IsSet(TAlarmKind kind) const {
    if (!settings_.Enabled)
        return false;
    switch (kind) {
    case TAlarmKind::LowLow:
        return settings_.LowLow.has_value();
    case TAlarmKind::Low:
        return settings_.Low.has_value();
    case TAlarmKind::High:
        return settings_.High.has_value();
    case TAlarmKind::HighHigh:
        return settings_.HighHigh.has_value();
    case TAlarmKind::TemperatureLow:
        return settings_.TemperatureLow.has_value();
    case TAlarmKind::TemperatureHigh:
        return settings_.TemperatureHigh.has_value();
    case TAlarmKind::DeviceStatus:
        return settings_.DeviceStatusAlarm;
    case TAlarmKind::NoAnswer:
        return settings_.NoAnswerCount > 0;
    }
    return false;
}

void TAlarmRules::Limit(TAlarmKind kind, const std::optional<double>& limit, double deadband,
                        bool high, double value, const QString& name,
                        std::vector<TRuleTransition>& out) {
    if (!limit)
        return;
    TKindState& state = state_[Index(kind)];
    const bool temperature = IsTemperature(kind);
    const uint8_t unit = settings_.ValueUnitKind;
    // Called with true when raising and false when clearing; the limit is named in both texts,
    // e.g. "pH 9,12 выше H 9,00".
    auto text = [&](bool past) {
        const QString limitText =
            temperature
                ? Quantity(unit, *limit, true)
                : name + QLatin1Char(' ') + Number(*limit, Decimals(unit)) +
                      (unit == kPh || unit == kPna ? QString()
                                                   : QLatin1Char(' ') + LimitUnitText(unit));
        // A high limit that is passed and a low limit that is left both mean "выше"; the other two
        // cases mean "ниже".
        const bool above = high == past;
        return QStringLiteral("%1 %2 %3")
            .arg(temperature ? QStringLiteral("Т ") + Quantity(unit, value, true)
                             : Quantity(unit, value, false),
                 above ? QStringLiteral("выше") : QStringLiteral("ниже"), limitText);
    };
    // With H=9, deadband 0.1 and Delay 2: 9.12 makes Run 1, 9.05 makes Run 2 and raises; 8.95
    // changes nothing, since it is not below 8.9; 8.85 clears.
    const bool past = high ? value >= *limit : value <= *limit;
    if (!state.Active) {
        state.Run = past ? state.Run + 1 : 0;
        // At least 1 is needed: with a Delay of 0 a reading inside the limit, with Run 0, would
        // already raise the alarm.
        if (state.Run >= std::max(settings_.Delay, 1)) {
            state.Active = true;
            state.Run = 0;
            out.push_back({kind, TTransition::Raised, value, text(true)});
        }
        return;
    }
    // A negative deadband would put the clearing point beyond the limit: with H=9 and -0.5, a
    // steady 9.2 would raise and clear in turn.
    const double band = std::max(deadband, 0.0);
    const bool back = high ? value < *limit - band : value > *limit + band;
    if (back) {
        state.Active = false;
        // SetActive can switch a kind on while its run is part way; without this reset the
        // leftover count would shorten the next delay.
        state.Run = 0;
        out.push_back({kind, TTransition::Cleared, value, text(false)});
    }
}

std::vector<TRuleTransition> TAlarmRules::Evaluate(const TReading& reading) {
    std::vector<TRuleTransition> out;
    if (!settings_.Enabled)
        return out;
    const bool failedPoll = IsFailedPoll(reading.Status);
    // Only the low byte decides here: status 0x4000 has a device bit set but no response code, so
    // its values are still compared with the limits, and the status check below raises its alarm
    // as well.
    const bool answered = !failedPoll && (reading.Status & 0xFF) == 0;

    if (answered) {
        if (const std::optional<double> value =
                ValueInLimitUnit(reading, settings_.ValueUnitKind)) {
            const double band = settings_.Deadband;
            Limit(TAlarmKind::LowLow, settings_.LowLow, band, false, *value, QStringLiteral("LL"),
                  out);
            Limit(TAlarmKind::Low, settings_.Low, band, false, *value, QStringLiteral("L"), out);
            Limit(TAlarmKind::High, settings_.High, band, true, *value, QStringLiteral("H"), out);
            Limit(TAlarmKind::HighHigh, settings_.HighHigh, band, true, *value,
                  QStringLiteral("HH"), out);
        }
        // Outside the unit test above: the temperature is checked even when the value cannot be
        // compared with its limits.
        const double tband = settings_.TemperatureDeadband;
        Limit(TAlarmKind::TemperatureLow, settings_.TemperatureLow, tband, false,
              reading.Temperature, {}, out);
        Limit(TAlarmKind::TemperatureHigh, settings_.TemperatureHigh, tband, true,
              reading.Temperature, {}, out);
    }

    // A failed poll says nothing about the analyser's own state, so an active status alarm stays
    // active through it.
    if (settings_.DeviceStatusAlarm && !failedPoll) {
        TKindState& state = state_[Index(TAlarmKind::DeviceStatus)];
        const bool wrong = reading.Status != 0;
        // Only the change between wrong and right counts, with no delay: going from one fault
        // status to another brings no second transition.
        if (wrong != state.Active) {
            state.Active = wrong;
            const QString text = wrong ? (reading.StateText.isEmpty()
                                              ? QStringLiteral("состояние %1")
                                                    .arg(reading.Status, 4, 16, QLatin1Char('0'))
                                                    .toUpper()
                                              : reading.StateText)
                                       : QStringLiteral("прибор исправен");
            out.push_back({TAlarmKind::DeviceStatus,
                           wrong ? TTransition::Raised : TTransition::Cleared, 0, text});
        }
    }

    if (settings_.NoAnswerCount > 0) {
        TKindState& state = state_[Index(TAlarmKind::NoAnswer)];
        if (failedPoll) {
            // Counts on while the alarm is active, but raises only once: with NoAnswerCount 3 the
            // third failure raises and the fourth is silent.
            ++state.Run;
            if (!state.Active && state.Run >= settings_.NoAnswerCount) {
                state.Active = true;
                out.push_back({TAlarmKind::NoAnswer, TTransition::Raised, 0,
                               QStringLiteral("опросов без ответа подряд: %1").arg(state.Run)});
            }
        } else {
            // An answer with an error code also ends the run, since the device did reply.
            state.Run = 0;
            if (state.Active) {
                state.Active = false;
                out.push_back({TAlarmKind::NoAnswer, TTransition::Cleared, 0,
                               QStringLiteral("прибор отвечает")});
            }
        }
    }
    return out;
}

} // namespace alarms
