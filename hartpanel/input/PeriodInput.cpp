/*
 * Checks and converts the text of the poll period field. The validator lets a full stop through
 * but PeriodMinutes does not, so "1.5" can be typed and yields no number.
 */
#include "PeriodInput.h"

#include <limits>

namespace input {

namespace {
bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

bool PeriodTextAllowed(const QString& text) {
    for (const QChar c : text)
        if (!IsDigit(c) && c != QLatin1Char('.'))
            return false;
    return true;
}

std::optional<int> PeriodMinutes(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (!IsDigit(c))
            return std::nullopt;
    bool ok = false;
    const qlonglong minutes = text.toLongLong(&ok);
    // Only digits get this far, so a failed conversion means overflow; 2147483648 is cut to
    // 2147483647 too.
    if (!ok || minutes > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(minutes);
}

QValidator::State TPeriodValidator::validate(QString& text, int& /*pos*/) const {
    return PeriodTextAllowed(text) ? Acceptable : Invalid;
}

} // namespace input
