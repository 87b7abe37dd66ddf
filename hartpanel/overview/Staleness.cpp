#include "Staleness.h"

namespace overview {

namespace {
constexpr qint64 kShortestPeriodMs = 60000;
}

qint64 CurrentForMs(int periodMs) {
    return 2 * (periodMs > 0 ? qint64(periodMs) : kShortestPeriodMs);
}

TAge AgeOf(const QDateTime& taken, int periodMs, const QDateTime& lineLost, const QDateTime& now) {
    if (!taken.isValid())
        return TAge::None;
    if (lineLost.isValid() && taken <= lineLost)
        return TAge::OldByLineLoss;
    if (taken.msecsTo(now) > CurrentForMs(periodMs))
        return TAge::OldByAge;
    return TAge::Current;
}

QDateTime OldFrom(const QDateTime& taken, int periodMs) {
    return taken.addMSecs(CurrentForMs(periodMs) + 1);
}

QString AgeText(TAge age) {
    switch (age) {
    case TAge::OldByAge:
        return QStringLiteral("устарело");
    case TAge::OldByLineLoss:
        return QStringLiteral("устарело: связь потеряна");
    case TAge::None:
    case TAge::Current:
        break;
    }
    return QString();
}

} // namespace overview
