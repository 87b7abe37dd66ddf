#include "TimeTicks.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace plot {

namespace {

constexpr int kMinute = 60;
constexpr int kHour = 3600;
constexpr int kDay = 86400;
constexpr std::array<int, 22> kSteps{
    1,        2,           5,           10,           15,           30,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, 3 * kDay,    5 * kDay,    7 * kDay};

// Seconds east of UTC at that moment in local time.
int64_t LocalOffset(double t) {
    return QDateTime::fromSecsSinceEpoch(int64_t(std::floor(t))).offsetFromUtc();
}

} // namespace

int TimeStep(double t0, double t1, int maxTicks) {
    const double span = t1 - t0;
    for (const int step : kSteps)
        if (span / step < maxTicks)
            return step;
    return kSteps.back();
}

std::vector<TTimeTick> TimeTicks(double t0, double t1, int maxTicks) {
    std::vector<TTimeTick> ticks;
    // A view zoomed out that far has no time to label, and its multiples of the step would
    // not fit the 64-bit seconds they are counted in.
    constexpr double kFarthest = 1e13; // about 300 000 years either side of 1970
    if (!(t1 > t0) || maxTicks < 1 || !(t0 > -kFarthest) || !(t1 < kFarthest))
        return ticks;
    const int step = TimeStep(t0, t1, maxTicks);
    // Multiples of the step in local time: local = t + offset.
    const int64_t offset = LocalOffset(t0);
    int64_t local = int64_t(std::ceil((t0 + double(offset)) / step)) * step;
    QDate previousDay;
    for (; double(local - offset) <= t1 && int(ticks.size()) <= maxTicks; local += step) {
        const double t = double(local - offset);
        const QDateTime time = QDateTime::fromSecsSinceEpoch(local - offset);
        QString label;
        if (step >= kDay) {
            label = time.toString(QStringLiteral("dd.MM"));
        } else {
            label = time.toString(step < kMinute ? QStringLiteral("HH:mm:ss")
                                                 : QStringLiteral("HH:mm"));
            if (time.date() != previousDay)
                label = time.toString(QStringLiteral("dd.MM")) + QLatin1Char('\n') + label;
        }
        previousDay = time.date();
        ticks.push_back({t, label});
    }
    return ticks;
}

} // namespace plot
