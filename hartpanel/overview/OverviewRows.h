// The overview of the line: one row per device of the address book with what the operator
// wants at a glance (the entry, the poll, the last reading and its age, the last exchange, the
// worst active alarm) and the texts of its cells. Plain values, copied from the records, so a
// row outlives the records it was made from (the roll-over at midnight frees them).
#pragma once

#include "AlarmTypes.h"
#include "DataCore.h"
#include "Staleness.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

class TMeasItem;

namespace overview {

enum TColumn : uint8_t {
    kColNumber,
    kColKind,
    kColSerial,
    kColComment,
    kColPolling,
    kColValue,
    kColUnit,
    kColTemperature,
    kColTime,
    kColState,
    kColLink,
    kColAlarm,
    kColumnCount
};

struct TOverviewRow {
    // The address-book entry.
    int Device = 0;
    QString Kind;
    QString Serial;
    QString Comment;
    // The poll task (off with period 0 when the device has none yet).
    bool Polling = false;
    int PeriodMs = 0;
    // The last successful reading (a record whose response code is 0).
    bool HasReading = false;
    double Value = 0;
    uint8_t UnitKind = 0;
    double Temperature = 0;
    uint16_t Status = 0; // device status bits may be set
    QDateTime ReadingTime;
    qint64 ReadingMs = kNever; // the same, since the epoch
    QString StateText;
    TAge Age = TAge::None;
    // The last record of any kind (a failed poll as well), as the current-measurement panel
    // shows it.
    QDateTime RecordTime;
    qint64 RecordMs = kNever;
    TAge RecordAge = TAge::None;
    // The last exchange with the device (a poll or a page's request).
    TExchangeResult Link = erNone;
    qint64 ResponseMs = -1;
    // The worst active alarm.
    bool HasAlarm = false;
    alarms::TAlarmKind AlarmKind = alarms::TAlarmKind::High;
    bool AlarmAcknowledged = false;
    QString AlarmText;

    friend bool operator==(const TOverviewRow&, const TOverviewRow&) = default;
};

// The time of a reading: "14:03:27", with its date when it is not of `today`; empty when
// invalid.
QString ReadingTimeText(const QDateTime& time, const QLocale& locale, const QDate& today);

// Column captions, short enough for a row of 15 devices on an 800 pixel window.
QString ColumnCaption(int column);

// The text of a cell. `today`: a reading of another day shows its date too.
QString CellText(const TOverviewRow& row, int column, const QLocale& locale, const QDate& today);

// Takes a record into the row: a successful reading replaces the value, any record the record
// time. Ages are left to the caller (they need the line's state and the clock).
void TakeRecord(TOverviewRow& row, const TMeasItem& record);

// Recomputes both ages (times in ms since the epoch); true when either changed.
bool UpdateAges(TOverviewRow& row, qint64 lineLostMs, qint64 nowMs);

} // namespace overview
