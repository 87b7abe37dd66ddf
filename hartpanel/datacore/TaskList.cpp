/*
 * Runs one timer per device number and passes each firing to a poll function, by default a request
 * through the data manager. Tasks share the list's failure report by pointer, so a report set
 * later also reaches tasks that already exist. Changes of state or period go through Rearm, and
 * firings through TimerPoll, which catches the standard exceptions a direct call of Poll lets
 * through.
 */
#include "TaskList.h"

#include "DataCore.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

int MinutesToInterval(int minutes) {
    constexpr int kMinute = 60000;
    if (minutes <= 0)
        return 0;
    // Compared by division, since the product itself could overflow: 35791 minutes give 2147460000
    // ms, and 35792 or more give that same value.
    if (minutes > std::numeric_limits<int>::max() / kMinute)
        return std::numeric_limits<int>::max() / kMinute * kMinute;
    return minutes * kMinute;
}

int IntervalToMinutes(int interval) {
    // Rounds down to whole minutes: 119999 ms gives 1.
    return interval / 60000;
}

TTask::TTask(int deviceNumber, int interval, TPollFunction poll, QObject* parent,
             std::shared_ptr<const TFailureReport> report)
    : QObject(parent), deviceNumber_(deviceNumber), interval_(std::max(interval, 0)),
      poll_(std::move(poll)), report_(std::move(report)) {
    // The next firing counts from the previous one, not from the end of the poll it ran.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTask::TimerPoll);
}

void TTask::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    reportNext_ = value;
    // Done before the signal, so receivers of Changed already see the new countdown.
    Rearm();
    emit Changed();
}

void TTask::SetInterval(int interval) {
    interval = std::max(interval, 0);
    if (interval == interval_)
        return;
    interval_ = interval;
    Rearm();
    emit Changed();
}

void TTask::Rearm() {
    // A QTimer with interval 0 would fire at every idle pass; a period of 0 never fires.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

void TTask::Poll() {
    if (poll_)
        poll_(deviceNumber_);
}

void TTask::TimerPoll() {
    // Cleared before the poll: a report box runs the event loop, where this timer fires again.
    const bool report = std::exchange(reportNext_, false) && report_ && *report_;
    try {
        Poll();
        logged_.clear();
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        const bool known = logged_.contains(message);
        // Remembered even when the operator is told, so the next firing with the same error logs
        // nothing.
        logged_.insert(message);
        if (report)
            (*report_)(deviceNumber_, message);
        else if (!known)
            qWarning("Poll of device %d: %s", deviceNumber_, qUtf8Printable(message));
    }
}

TTaskList::TTaskList(TDataManager& dataManager)
    : poll_([&dataManager](int deviceNumber) {
          // The result is dropped: a request that ends without an answer counts as a success here,
          // and only an exception is a failure. The data manager is held by reference and must
          // outlive the polling.
          dataManager.Request(3, deviceNumber, nullptr, 0, 8);
      }) {}

TTaskList::TTaskList(TTask::TPollFunction poll) : poll_(std::move(poll)) {}

TTaskList::~TTaskList() = default;

TTask* TTaskList::AddTask(int deviceNumber, int interval) {
    if (TTask* existing = FindTask(deviceNumber))
        return existing;
    // Held by pointer, so a returned task keeps its address when the vector grows.
    tasks_.push_back(std::make_unique<TTask>(deviceNumber, interval, poll_, nullptr, report_));
    TTask& task = *tasks_.back();
    for (const TTaskListener& listener : taskListeners_)
        listener(task);
    return &task;
}

void TTaskList::AddTaskListener(TTaskListener listener) {
    if (listener)
        taskListeners_.push_back(std::move(listener));
}

TTask* TTaskList::FindTask(int deviceNumber) const {
    for (const auto& task : tasks_)
        if (task->DeviceNumber() == deviceNumber)
            return task.get();
    return nullptr;
}
