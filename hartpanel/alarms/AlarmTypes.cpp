// Names of the kinds and transitions, as the files, the list and the messages spell them.
#include "AlarmTypes.h"

namespace alarms {

// Maps alarm kinds to their urgency and kinds and transitions to the fixed Russian texts shown for
// them; the functions hold no state, and a kind not listed as critical here counts as a warning.
TSeverity SeverityOf(TAlarmKind kind) {
    switch (kind) {
    case TAlarmKind::LowLow:
    case TAlarmKind::HighHigh:
    case TAlarmKind::NoAnswer:
        return TSeverity::Critical;
    default:
        return TSeverity::Warning;
    }
}

// There is no default case, so a compiler can warn when a new kind has no name; a value outside
// the enum gives an empty text.
QString KindName(TAlarmKind kind) {
    switch (kind) {
    case TAlarmKind::LowLow:
        return QStringLiteral("LL");
    case TAlarmKind::Low:
        return QStringLiteral("L");
    case TAlarmKind::High:
        return QStringLiteral("H");
    case TAlarmKind::HighHigh:
        return QStringLiteral("HH");
    case TAlarmKind::TemperatureLow:
        return QStringLiteral("Т низкая");
    case TAlarmKind::TemperatureHigh:
        return QStringLiteral("Т высокая");
    case TAlarmKind::DeviceStatus:
        return QStringLiteral("Состояние прибора");
    case TAlarmKind::NoAnswer:
        return QStringLiteral("Нет ответа");
    }
    return {};
}

// Built like KindName: a new transition needs its text here, or it is shown as empty.
QString TransitionName(TTransition transition) {
    switch (transition) {
    case TTransition::Raised:
        return QStringLiteral("возникла");
    case TTransition::Cleared:
        return QStringLiteral("снята");
    case TTransition::Acknowledged:
        return QStringLiteral("квитирована");
    }
    return {};
}

} // namespace alarms
