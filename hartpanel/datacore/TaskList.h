// Periodic polls: at most one task per device number, each with its own period timer on the
// window thread. A firing polls the device with command 3 and 8 attempts.
#pragma once

#include <QObject>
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

    TTask(int deviceNumber, int interval, TPollFunction poll, QObject* parent = nullptr);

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

    // Polls the device now; the result is not kept (answers reach the observers).
    void Poll();

private:
    void Rearm();

    QTimer timer_;
    int deviceNumber_;
    int interval_ = 0;
    bool enabled_ = false;
    TPollFunction poll_;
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

private:
    TTask::TPollFunction poll_;
    std::vector<std::unique_ptr<TTask>> tasks_;
};
