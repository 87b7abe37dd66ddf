// Periodic polls: at most one task per device number, each with its own period timer on the
// window thread. A firing polls the device with command 3 and 8 attempts.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class TDataManager;

// Poll period helpers of the window's minute field: m minutes are m * 60000 ms, clamped to
// what a signed 32-bit interval holds; negative minutes count as 0.
int MinutesToInterval(int minutes);
int IntervalToMinutes(int interval);

class TTask : public QObject {
    Q_OBJECT
public:
    using TPollFunction = std::function<void(int deviceNumber)>;
    // Told of a timer poll that failed with an error (the window shows it to the operator).
    using TFailureReport = std::function<void(int deviceNumber, const QString& message)>;

    // `report` may be null or hold no function: failures are then only logged.
    TTask(int deviceNumber, int interval, TPollFunction poll, QObject* parent = nullptr,
          std::shared_ptr<const TFailureReport> report = {});

    int DeviceNumber() const { return deviceNumber_; }

    // Whether the task is switched on (also with interval 0, when it never fires).
    bool Enabled() const { return enabled_; }
    // Switching on a task that is on keeps its countdown.
    void SetEnabled(bool value);
    // Period in ms; 0 (or less) never fires.
    int Interval() const { return interval_; }
    // A changed period restarts the countdown of a task that is on; the same period does
    // nothing.
    void SetInterval(int interval);
    // Milliseconds to the next firing; -1 when the timer does not run.
    int RemainingTime() const { return timer_.remainingTime(); }

    // Polls the device now; the result is not kept (answers reach the observers). An error of
    // the request (a port that would not open, a serial number that is not hexadecimal)
    // reaches the caller.
    void Poll();

signals:
    // Switched on or off, or given another period.
    void Changed();

private:
    // A firing of the timer. The first poll after the task was switched on reports an error;
    // later polls log it, each different message once until a poll succeeds, so a broken
    // entry does not raise a box every period.
    void TimerPoll();
    void Rearm();

    QTimer timer_;
    int deviceNumber_;
    int interval_ = 0;
    bool enabled_ = false;
    TPollFunction poll_;
    std::shared_ptr<const TFailureReport> report_;
    bool reportNext_ = false;
    QSet<QString> logged_;
};

class TTaskList {
public:
    // Tasks poll through the data manager: Request(3, number, no data, 0, 8).
    explicit TTaskList(TDataManager& dataManager);
    // Tasks call `poll` instead (tests).
    explicit TTaskList(TTask::TPollFunction poll);
    ~TTaskList();

    // The task of the device number, unchanged when it exists; else a new disabled task with
    // that interval, appended.
    TTask* AddTask(int deviceNumber, int interval);
    TTask* FindTask(int deviceNumber) const;
    int Count() const { return static_cast<int>(tasks_.size()); }
    TTask* Items(int index) const { return tasks_.at(static_cast<std::size_t>(index)).get(); }

    // Where every task reports the failure of its first timer poll after it was switched on;
    // an empty function leaves failures to the log.
    void SetFailureReport(TTask::TFailureReport report) { *report_ = std::move(report); }

    // Called with every task AddTask creates; listeners stay for the list's lifetime.
    using TTaskListener = std::function<void(TTask& task)>;
    void AddTaskListener(TTaskListener listener);

private:
    TTask::TPollFunction poll_;
    std::vector<TTaskListener> taskListeners_;
    std::shared_ptr<TTask::TFailureReport> report_ = std::make_shared<TTask::TFailureReport>();
    std::vector<std::unique_ptr<TTask>> tasks_;
};
