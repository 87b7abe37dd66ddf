// Ticks of a time axis, shared by the measurement chart and the history chart: a step from one
// second to a week, the smallest that gives at most the allowed number of ticks, at whole
// multiples of it in local time (a day's ticks at midnight), each labelled with the time of
// day, and with the date where the day changes and for steps of a day or more.
#pragma once

#include <QString>

#include <vector>

namespace plot {

struct TTimeTick {
    double T = 0;  // seconds since the epoch
    QString Label; // "HH:mm", "HH:mm:ss", "dd.MM" or "dd.MM\nHH:mm"
};

// The step, in seconds, for [t0, t1] and at most maxTicks ticks (a week when none is enough).
int TimeStep(double t0, double t1, int maxTicks);

// None for an empty window and for one that reaches beyond 1e13 s either side of 1970.
std::vector<TTimeTick> TimeTicks(double t0, double t1, int maxTicks);

} // namespace plot
