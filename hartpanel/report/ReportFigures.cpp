/*
 * Reduces a series of readings to counts and statistics, and a list of alarm events to the seconds
 * in which some alarm was active. Compute walks the readings twice, first to find the prevailing
 * unit and then to feed the accumulators. It leaves its SecondsInAlarm field at 0, because a
 * series holds no alarm events; the function of that name gives the number.
 */
#include "ReportFigures.h"

#include <algorithm>
#include <map>
#include <utility>

namespace report {

namespace {

// Only the low byte decides: 0x0005 and 0xFFFF are failures, 0x0100 is not.
bool IsFailure(const history::TReading& r) {
    return (r.Status & 0xFF) != 0;
}

// Last is the value added last, whatever its time, so readings must be added in time order.
class TAccumulator {
public:
    void Add(double value, const QDateTime& time) {
        // The Count test makes the first value both lowest and highest, instead of comparing it
        // with the default 0. The strict comparison keeps the earliest of equal extremes.
        if (s_.Count == 0 || value < s_.Min) {
            s_.Min = value;
            s_.MinAt = time;
        }
        if (s_.Count == 0 || value > s_.Max) {
            s_.Max = value;
            s_.MaxAt = time;
        }
        ++s_.Count;
        sum_ += value;
        s_.Last = value;
        s_.LastAt = time;
    }
    TStatistics Result() const {
        TStatistics s = s_;
        if (s.Count > 0)
            s.Mean = sum_ / s.Count;
        return s;
    }

private:
    TStatistics s_;
    long double sum_ = 0; // a month of readings summed without losing the mean's last digit
};

} // namespace

TFigures Compute(const history::TSeries& series) {
    TFigures f;
    std::map<uint8_t, int> perUnit;
    for (const history::TReading& r : series.Readings) {
        if (IsFailure(r))
            ++f.Failed;
        else if (!r.UnitUnknown)
            ++perUnit[r.UnitKind];
    }
    // Kinds come in ascending order and only a larger count replaces the choice, so a tie goes to
    // the lower kind.
    for (const auto& [kind, count] : perUnit)
        if (!f.UnitKind || count > perUnit[*f.UnitKind])
            f.UnitKind = kind;

    TAccumulator value, temperature;
    for (const history::TReading& r : series.Readings) {
        if (IsFailure(r))
            continue;
        ++f.Readings;
        const QDateTime time = series.TimeOf(r);
        temperature.Add(r.Temperature, time);
        // Guessed units count here even when no unit was chosen; their temperatures have already
        // been added above.
        if (r.UnitUnknown || !f.UnitKind || r.UnitKind != *f.UnitKind)
            ++f.OtherUnit;
        else
            value.Add(r.Value, time);
    }
    f.Value = value.Result();
    f.Temperature = temperature.Result();
    return f;
}

int64_t SecondsInAlarm(const std::vector<TAlarmLine>& events, const QDateTime& from,
                       const QDateTime& to, const std::vector<int>& activeAtStart) {
    const int64_t start = from.toSecsSinceEpoch(), end = to.toSecsSinceEpoch();
    // Also ensures that the clamp below gets a lower bound not above its upper one.
    if (end <= start)
        return 0;
    std::vector<const TAlarmLine*> sorted;
    for (const TAlarmLine& e : events)
        if (e.What != TAlarmLine::TWhat::Acknowledged)
            sorted.push_back(&e);
    // Stable, so events with equal times keep the order in which they were passed.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TAlarmLine* a, const TAlarmLine* b) { return a->Time < b->Time; });

    // Each kind's active stretches, then their union.
    std::vector<std::pair<int64_t, int64_t>> stretches;
    std::map<int, int64_t> raisedAt; // kind -> start of its open stretch
    std::map<int, bool> seen;
    for (const int kind : activeAtStart)
        raisedAt.try_emplace(kind, start);
    for (const TAlarmLine* e : sorted) {
        const int64_t t = std::clamp<int64_t>(e->Time.toSecsSinceEpoch(), start, end);
        // A clear without an open stretch counts from the start only if it is the kind's first
        // event; a repeated clear adds nothing.
        const bool first = !seen[e->Kind];
        seen[e->Kind] = true;
        if (e->What == TAlarmLine::TWhat::Raised) {
            raisedAt.try_emplace(e->Kind, t); // a second raise while raised changes nothing
        } else if (auto open = raisedAt.find(e->Kind); open != raisedAt.end()) {
            stretches.emplace_back(open->second, t);
            raisedAt.erase(open);
        } else if (first) {
            stretches.emplace_back(start, t);
        }
    }
    for (const auto& [kind, t] : raisedAt)
        stretches.emplace_back(t, end);

    // Sorted by start, so one pass can add just what lies beyond coveredTo. For 1:00–2:00 and
    // 1:30–3:00 it adds 3600, then 3600 from 2:00 on, 7200 in all.
    std::sort(stretches.begin(), stretches.end());
    int64_t total = 0, coveredTo = start;
    for (const auto& [a, b] : stretches) {
        const int64_t from2 = std::max(a, coveredTo);
        if (b > from2) {
            total += b - from2;
            coveredTo = b;
        }
    }
    return total;
}

} // namespace report
