// TOverviewFeed: keeps the overview's rows in step with the line, only on events: a record the
// model adds, an exchange that ends, the port opening or being lost, a poll task switched or
// given another period, an alarm event, and a one-second check that runs only while some
// reading can still turn old. Nothing asks the model or the line between them.
//
// Window-free (Qt Core); the overview's table model and the current-measurement panel listen to
// its signals.
#pragma once

#include "OverviewRows.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <vector>

class QTimer;
class TAddressManager;
class TDataManager;
class TMeasItem;
class TProject;
class TTask;
class TTaskList;
namespace alarms {
class TAlarmKeeper;
}

namespace overview {

struct TOverviewSources {
    const TAddressManager* Book = nullptr;
    TProject* Project = nullptr;
    TTaskList* Tasks = nullptr;
    TDataManager* Engine = nullptr;
    alarms::TAlarmKeeper* Alarms = nullptr; // null: no alarm column content
    // The clock of the ages in ms since the epoch; the machine's unless a test sets it.
    std::function<qint64()> Clock;
};

class TOverviewFeed : public QObject {
    Q_OBJECT
public:
    // The sources outlive the feed; the feed leaves them its listeners, which do nothing once
    // it is gone.
    explicit TOverviewFeed(TOverviewSources sources, QObject* parent = nullptr);
    ~TOverviewFeed() override;

    const std::vector<TOverviewRow>& Rows() const { return rows_; }
    // The row of a device number, or -1.
    int RowOf(int device) const;
    const TOverviewRow* RowOfDevice(int device) const;
    // When the line was last lost (invalid: not since the start).
    QDateTime LineLostAt() const;
    QDateTime Now() const;
    qint64 NowMs() const { return sources_.Clock(); }

    // The address book changed or the model's records were brought back from the files: the
    // rows are made again from the book, the tasks and the streams. Rows that stay the same are
    // not reported.
    void Rebuild();
    // The one-second check of the ages (its timer calls it; tests and the bench call it with
    // their own clock). True when some age changed.
    bool Check();
    // Whether the check is armed (some reading can still turn old). It is due when the first
    // current reading turns old, and never sooner than a second after it was armed.
    bool CheckArmed() const;

signals:
    // The rows were made again with other devices.
    void RowsReset();
    // Cells of a row changed.
    void RowChanged(int row, int firstColumn, int lastColumn);
    // The age of some row's reading or record changed (by the check or the line's state).
    void AgesChanged();

private:
    void OnRecord(const TMeasItem& record);
    void OnExchange(const TExchangeReport& report);
    void OnPortState();
    void OnTask(const TTask& task);
    void OnAlarm(int device);
    void WatchTask(TTask& task);
    void TakeTask(TOverviewRow& row) const;
    void TakeAlarm(TOverviewRow& row) const;
    TOverviewRow MakeRow(int device) const;
    // Ages of every row at the clock's time; the rows whose age changed are reported.
    bool UpdateAllAges();
    void ArmCheck();

    TOverviewSources sources_;
    std::vector<TOverviewRow> rows_;
    qint64 lineLostMs_ = kNever;
    qint64 lastCheckMs_ = kNever;
    TPortState portState_ = TPortState::Closed;
    QTimer* checkTimer_ = nullptr;
};

} // namespace overview
