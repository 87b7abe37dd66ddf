// The figures of a period report, computed from the readings of one device over the period
// (the archive's day files as the history view loads them) and its alarm events: how many
// readings and failed polls, the lowest, highest, mean and last value and temperature, and the
// time in which at least one alarm was active.
#pragma once

#include "HistoryReading.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace report {

// One quantity over the period.
struct TStatistics {
    int Count = 0;
    double Min = 0, Max = 0, Mean = 0, Last = 0;
    QDateTime MinAt, MaxAt, LastAt; // the first reading with the lowest / highest value
};

// An alarm event as the report lists it and counts its time (the program's alarm events mapped
// to plain texts by whoever builds the report).
struct TAlarmLine {
    enum class TWhat : uint8_t { Raised, Cleared, Acknowledged };
    QDateTime Time;
    int Kind = 0; // which alarm: a raise and a clear of the same kind pair up
    TWhat What = TWhat::Raised;
    QString KindText, WhatText, Text, User;
};

struct TFigures {
    int Readings = 0; // answers with a value
    int Failed = 0;   // failed polls (no answer, link error, a refusal)
    // The measured value's statistics are over the readings in the period's most frequent unit
    // (0 pH, 1 mV, 2 pNa, 3 g/l); readings in another unit or with a guessed unit are counted
    // in OtherUnit and left out. No unit when there was no reading.
    std::optional<uint8_t> UnitKind;
    int OtherUnit = 0;
    TStatistics Value;
    TStatistics Temperature;
    int64_t SecondsInAlarm = 0;
};

TFigures Compute(const history::TSeries& series);

// Seconds within [from, to) during which at least one alarm was active: from each raise to the
// clear of the same kind, or to `to` when it is not cleared. The kinds in `activeAtStart` (raised
// before the period and not cleared by its start) count from `from` on, and so does an alarm
// whose first event in the period is its clear.
int64_t SecondsInAlarm(const std::vector<TAlarmLine>& events, const QDateTime& from,
                       const QDateTime& to, const std::vector<int>& activeAtStart = {});

} // namespace report
