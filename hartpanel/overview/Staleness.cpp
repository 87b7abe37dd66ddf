/*
 * Ages are worked out in whole milliseconds since the epoch, with kNever standing for an absent
 * time; the QDateTime forms share the same limit, and AgeOf converts through MsOf.
 */
#include "Staleness.h"

namespace overview {

namespace {
constexpr qint64 kShortestPeriodMs = 60000;
}

qint64 CurrentForMs(int periodMs) {
    return 2 * (periodMs > 0 ? qint64(periodMs) : kShortestPeriodMs);
}

qint64 MsOf(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : kNever;
}

TAge AgeOfMs(qint64 takenMs, int periodMs, qint64 lineLostMs, qint64 nowMs) {
    if (takenMs == kNever)
        return TAge::None;
    // Tested before the age, so a reading that is both too old and from before the loss is put
    // down to the loss.
    if (lineLostMs != kNever && takenMs <= lineLostMs)
        return TAge::OldByLineLoss;
    if (nowMs - takenMs > CurrentForMs(periodMs))
        return TAge::OldByAge;
    return TAge::Current;
}

qint64 OldFromMs(qint64 takenMs, int periodMs) {
    // The limit itself is still current, so the first old moment comes one later: a period of
    // 60000 gives taken + 120001.
    return takenMs + CurrentForMs(periodMs) + 1;
}

TAge AgeOf(const QDateTime& taken, int periodMs, const QDateTime& lineLost, const QDateTime& now) {
    return AgeOfMs(MsOf(taken), periodMs, MsOf(lineLost), MsOf(now));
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
