/*
 * Turns events from the project, the alarm keeper, the poll tasks and the data manager into
 * changes of a sorted list of rows, and tells listeners which columns changed. Each handler finds
 * the device's row, updates its own part, emits, and re-arms the age timer where an age may have
 * moved. Devices outside the address book have no row, and their events are dropped. Rows are
 * changed before the signals go out, so a listener that reads them back sees the new values. The
 * ages depend on three shared things: the poll period, the time the line was lost and the clock.
 */
#include "OverviewFeed.h"

#include "AddressManager.h"
#include "AlarmKeeper.h"
#include "DeviceRegistry.h"
#include "Formatting.h"
#include "MeasItem.h"
#include "Project.h"
#include "TaskList.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace overview {

// The clock comes first because everything after it may ask for the time, and Rebuild comes last
// because it needs the line-lost time and the timer. Any source may be null; its part of the rows
// then stays at the defaults.
TOverviewFeed::TOverviewFeed(TOverviewSources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)) {
    if (!sources_.Clock)
        sources_.Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The start counts as a closing of the line: readings brought back from an earlier run were
    // taken by a line this run has not heard yet, and are old until the line speaks again. One
    // millisecond before now, so that a reading of this run is never taken "at" the closing.
    lineLostMs_ = NowMs() - 1;
    checkTimer_ = new QTimer(this);
    checkTimer_->setSingleShot(true);
    connect(checkTimer_, &QTimer::timeout, this, [this] { Check(); });

    // The sources keep their listeners for their lifetime: each asks whether the feed still is.
    const QPointer<TOverviewFeed> self(this);
    if (sources_.Project)
        sources_.Project->AddRecordListener([self](const TMeasItem& record) {
            if (self)
                self->OnRecord(record);
        });
    if (sources_.Alarms)
        sources_.Alarms->AddListener([self](const alarms::TAlarmEvent& event) {
            if (self)
                self->OnAlarm(event.Device);
        });
    // Tasks that exist already are watched here, and those the listener reports later are watched
    // from there. The listener also runs OnTask, since the row may have been made before its task.
    if (sources_.Tasks) {
        for (int i = 0; i < sources_.Tasks->Count(); ++i)
            WatchTask(*sources_.Tasks->Items(i));
        sources_.Tasks->AddTaskListener([self](TTask& task) {
            if (!self)
                return;
            self->WatchTask(task);
            self->OnTask(task);
        });
    }
    if (sources_.Engine) {
        // Read before connecting, so that the first state change is compared with the port's real
        // state and not with the default Closed.
        portState_ = sources_.Engine->PortState();
        connect(sources_.Engine, &TDataManager::ExchangeEnded, this,
                [this](const TExchangeReport& report) { OnExchange(report); });
        connect(sources_.Engine, &TDataManager::PortStateChanged, this, [this] { OnPortState(); });
    }
    Rebuild();
}

TOverviewFeed::~TOverviewFeed() = default;

QDateTime TOverviewFeed::Now() const {
    return QDateTime::fromMSecsSinceEpoch(NowMs());
}

QDateTime TOverviewFeed::LineLostAt() const {
    return lineLostMs_ == kNever ? QDateTime() : QDateTime::fromMSecsSinceEpoch(lineLostMs_);
}

int TOverviewFeed::RowOf(int device) const {
    // The rows are in device order, at most 15 of them.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Device == device)
            return static_cast<int>(i);
    return -1;
}

// The pointer goes into the row list and is good only until a Rebuild replaces that list.
const TOverviewRow* TOverviewFeed::RowOfDevice(int device) const {
    const int row = RowOf(device);
    return row >= 0 ? &rows_[static_cast<size_t>(row)] : nullptr;
}

void TOverviewFeed::TakeTask(TOverviewRow& row) const {
    const TTask* task = sources_.Tasks ? sources_.Tasks->FindTask(row.Device) : nullptr;
    // An enabled task with period 0 does not count as polling. The period is kept for a disabled
    // task too, so the cell can still show it.
    row.Polling = task && task->Enabled() && task->Interval() > 0;
    row.PeriodMs = task ? task->Interval() : 0;
}

void TOverviewFeed::TakeAlarm(TOverviewRow& row) const {
    const alarms::TActiveAlarm* worst =
        sources_.Alarms ? sources_.Alarms->WorstActive(row.Device) : nullptr;
    // Without an alarm every field goes back to its default. Rows are compared whole, so a
    // leftover kind or text would make equal rows look different.
    row.HasAlarm = worst != nullptr;
    row.AlarmKind = worst ? worst->Kind : alarms::TAlarmKind::High;
    row.AlarmAcknowledged = worst && worst->Acknowledged;
    row.AlarmText = worst ? worst->Text : QString();
}

// Besides the sources this reads the present row of the same device, so it has to run while the
// old rows are still in place.
TOverviewRow TOverviewFeed::MakeRow(int device) const {
    TOverviewRow row;
    row.Device = device;
    if (const TAddressItem* entry = sources_.Book ? sources_.Book->FindItem(device) : nullptr) {
        row.Kind = entry->DeviceClass ? entry->DeviceClass->GetName() : entry->KindName;
        row.Serial = entry->SerialNumber;
        row.Comment = entry->Comment;
    }
    TakeTask(row);
    TakeAlarm(row);
    // The newest successful reading and the newest record; a stream the roll-over emptied
    // leaves what the row had.
    const int old = RowOf(device);
    const TMeasStream* stream = sources_.Project ? sources_.Project->FindStream(device) : nullptr;
    if (stream && stream->RecordCount() > 0) {
        // Walks back from the newest record to the first successful one. With successes at 10:00
        // and 10:05 and a failure at 10:10, the reading is the one of 10:05.
        for (int i = stream->RecordCount() - 1; i >= 0; --i) {
            const TMeasItem& record = *stream->RecordByIndex(i);
            if (IsSuccess(record.Status)) {
                TakeRecord(row, record);
                break;
            }
        }
        // Has to follow the loop, because TakeRecord sets the record time as well: in the example
        // above it moves from 10:05 to 10:10.
        row.RecordTime = stream->LastRecord()->Time;
        row.RecordMs = MsOf(row.RecordTime);
    } else if (old >= 0) {
        const TOverviewRow& was = rows_[static_cast<size_t>(old)];
        row.HasReading = was.HasReading;
        row.Value = was.Value;
        row.UnitKind = was.UnitKind;
        row.Temperature = was.Temperature;
        row.Status = was.Status;
        row.ReadingTime = was.ReadingTime;
        row.ReadingMs = was.ReadingMs;
        row.StateText = was.StateText;
        row.RecordTime = was.RecordTime;
        row.RecordMs = was.RecordMs;
    }
    // The last exchange is known only from the engine's reports and is in none of the sources read
    // here, so it would be lost if it were not carried over.
    if (old >= 0) {
        row.Link = rows_[static_cast<size_t>(old)].Link;
        row.ResponseMs = rows_[static_cast<size_t>(old)].ResponseMs;
    }
    // Comes last, since the ages need the period from TakeTask and the times set above.
    UpdateAges(row, lineLostMs_, NowMs());
    return row;
}

void TOverviewFeed::Rebuild() {
    std::vector<int> devices;
    if (sources_.Book)
        for (int i = 0; i < sources_.Book->Count(); ++i)
            devices.push_back(sources_.Book->Items(i).DeviceNumber);
    // Sorted and without duplicates: a number entered twice in the book gives one row, and two row
    // lists can be compared position by position.
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());

    // Built beside the old list, which MakeRow still reads.
    std::vector<TOverviewRow> rows;
    rows.reserve(devices.size());
    for (const int device : devices)
        rows.push_back(MakeRow(device));
    bool sameDevices = rows.size() == rows_.size();
    for (size_t i = 0; sameDevices && i < rows.size(); ++i)
        sameDevices = rows[i].Device == rows_[i].Device;
    // A reset is sent only when the set of devices differs. Otherwise just the rows that differ
    // are reported, so a view need not start over when a comment is edited.
    if (!sameDevices) {
        rows_ = std::move(rows);
        emit RowsReset();
    } else {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == rows_[i])
                continue;
            rows_[i] = std::move(rows[i]);
            emit RowChanged(static_cast<int>(i), 0, kColumnCount - 1);
        }
    }
    ArmCheck();
}

void TOverviewFeed::OnRecord(const TMeasItem& record) {
    if (!record.Stream)
        return;
    const int index = RowOf(record.Stream->DeviceNumber);
    if (index < 0)
        return;
    TOverviewRow& row = rows_[static_cast<size_t>(index)];
    TakeRecord(row, record);
    const bool aged = UpdateAges(row, lineLostMs_, NowMs());
    // Sent for a failed record too, although that leaves the reading's cells as they were.
    emit RowChanged(index, kColValue, kColState);
    if (aged)
        emit AgesChanged();
    ArmCheck();
}

void TOverviewFeed::OnExchange(const TExchangeReport& report) {
    const int index = RowOf(report.Device);
    if (index < 0)
        return;
    TOverviewRow& row = rows_[static_cast<size_t>(index)];
    // A poll that ends like the last one, with the same response time, causes no signal.
    if (row.Link == report.Result && row.ResponseMs == report.ResponseMs)
        return;
    row.Link = report.Result;
    row.ResponseMs = report.ResponseMs;
    emit RowChanged(index, kColLink, kColLink);
}

void TOverviewFeed::OnPortState() {
    const TPortState state = sources_.Engine->PortState();
    // The old state is swapped out at once, so each change is judged against the one before. A
    // move between two states that are both not open leaves the time of the loss alone.
    const TPortState was = std::exchange(portState_, state);
    // Closed on purpose or lost: what was read on that line says nothing of now.
    if (was == TPortState::Open && state != TPortState::Open) {
        lineLostMs_ = NowMs();
        if (UpdateAllAges())
            emit AgesChanged();
        ArmCheck();
    }
}

void TOverviewFeed::WatchTask(TTask& task) {
    // The task is held by reference. Qt drops the connection when either the task or the feed is
    // destroyed, so the lambda does not run with a dead one.
    connect(&task, &TTask::Changed, this, [this, &task] { OnTask(task); });
}

void TOverviewFeed::OnTask(const TTask& task) {
    const int index = RowOf(task.DeviceNumber());
    if (index < 0)
        return;
    TOverviewRow& row = rows_[static_cast<size_t>(index)];
    const bool polling = row.Polling;
    const int period = row.PeriodMs;
    TakeTask(row);
    // Changed may stand for something the row does not show; then nothing is recomputed or sent.
    if (row.Polling == polling && row.PeriodMs == period)
        return;
    // A new period moves the moment a reading turns old, so the age can change without any new
    // record.
    const bool aged = UpdateAges(row, lineLostMs_, NowMs());
    emit RowChanged(index, kColPolling, kColTime);
    if (aged)
        emit AgesChanged();
    ArmCheck();
}

void TOverviewFeed::OnAlarm(int device) {
    const int index = RowOf(device);
    if (index < 0)
        return;
    TOverviewRow& row = rows_[static_cast<size_t>(index)];
    // Copied to compare afterwards: an event that leaves the worst alarm as it was, such as a
    // lesser one arising, is not reported.
    const TOverviewRow was = row;
    TakeAlarm(row);
    if (!(row == was))
        emit RowChanged(index, kColAlarm, kColAlarm);
}

bool TOverviewFeed::UpdateAllAges() {
    const qint64 now = NowMs();
    bool any = false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const TAge age = rows_[i].Age;
        if (!UpdateAges(rows_[i], lineLostMs_, now))
            continue;
        any = true;
        // A change of the record's age alone is not reported for the row, because no cell text
        // uses it; it still counts in the result, which leads to AgesChanged.
        if (rows_[i].Age != age)
            emit RowChanged(static_cast<int>(i), kColValue, kColState);
    }
    return any;
}

bool TOverviewFeed::Check() {
    // Set before ArmCheck, which spaces the next check from it.
    lastCheckMs_ = NowMs();
    const bool changed = UpdateAllAges();
    if (changed)
        emit AgesChanged();
    // The timer is single-shot, so the check goes on only by being armed again here. That also
    // covers a timer that fires slightly early, while the reading is still current.
    ArmCheck();
    return changed;
}

bool TOverviewFeed::CheckArmed() const {
    return checkTimer_->isActive();
}

void TOverviewFeed::ArmCheck() {
    // Only a current reading or record can turn old with time: the check is due when the first
    // of them does, so between polls that keep every reading current it never runs.
    qint64 due = kNever;
    for (const TOverviewRow& row : rows_) {
        if (row.Age == TAge::Current) {
            const qint64 from = OldFromMs(row.ReadingMs, row.PeriodMs);
            due = due == kNever ? from : std::min(due, from);
        }
        if (row.RecordAge == TAge::Current) {
            const qint64 from = OldFromMs(row.RecordMs, row.PeriodMs);
            due = due == kNever ? from : std::min(due, from);
        }
    }
    // Nothing current is left, so time alone can change no age; the next record arms the timer
    // again.
    if (due == kNever) {
        checkTimer_->stop();
        return;
    }
    // At most once a second: a second after the last check at the soonest, never later than due.
    constexpr qint64 kAtMostOnceASecond = 1000;
    const qint64 now = NowMs();
    const qint64 soonest = lastCheckMs_ == kNever ? now : lastCheckMs_ + kAtMostOnceASecond;
    // With the last check at 10000, now 10100 and due 70000 the wait is 59900 ms; with due 10400
    // it is 11000 - 10100 = 900 ms. A moment already past gives 0, and the upper bound keeps the
    // wait within the int that QTimer takes. Starting a running timer replaces its old wait.
    const qint64 wait = std::clamp(std::max(due, soonest) - now, qint64(0),
                                   qint64(std::numeric_limits<int>::max()));
    checkTimer_->start(static_cast<int>(wait));
}

} // namespace overview
