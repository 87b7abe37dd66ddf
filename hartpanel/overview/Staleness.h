// Whether a reading still says how things are: the rule the overview and the current-measurement
// panel share. A reading is old once it is older than twice its device's poll period, or when it
// was taken before the line was last lost (whatever it said, nobody has looked since). An old
// reading is shown greyed with its time, never as current.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>

namespace overview {

enum class TAge : uint8_t {
    None,          // no reading yet
    Current,       // younger than twice the period, taken since the line was last lost
    OldByAge,      // older than twice the period
    OldByLineLoss, // taken before the line was last lost
};

inline bool IsOld(TAge age) {
    return age == TAge::OldByAge || age == TAge::OldByLineLoss;
}

// How long a reading of a device polled every `periodMs` stays current: twice the period. A
// device without a period is taken as polled every minute, the shortest period the operator
// can set, so a reading of a single F3 does not stay current for ever.
qint64 CurrentForMs(int periodMs);

// The age of a reading taken at `taken` (invalid: none) at `now`; `lineLost` is when the line
// was last lost (invalid: never since the start). A reading taken at the very moment of the loss
// counts as taken before it.
TAge AgeOf(const QDateTime& taken, int periodMs, const QDateTime& lineLost, const QDateTime& now);

// When a current reading turns old by its age.
QDateTime OldFrom(const QDateTime& taken, int periodMs);

// The same in milliseconds since the epoch, as the overview keeps its times: comparing those
// costs nothing, where local date-times are converted at each comparison. kNever: no reading, or
// the line not lost.
inline constexpr qint64 kNever = std::numeric_limits<qint64>::min();
TAge AgeOfMs(qint64 takenMs, int periodMs, qint64 lineLostMs, qint64 nowMs);
qint64 OldFromMs(qint64 takenMs, int periodMs);
// kNever for an invalid time.
qint64 MsOf(const QDateTime& time);

// What the window says of an old reading: "устарело", "устарело: связь потеряна"; empty for a
// current reading or none.
QString AgeText(TAge age);

} // namespace overview
