// Termination and reload signals as events of the event loop. The handler only writes the
// signal's number into a socket pair; the main thread reads it and does the work, so nothing
// runs inside the handler that is not safe there.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TSignalPipe : public QObject {
public:
    // Catches SIGTERM, SIGINT and SIGHUP for as long as it lives; `onSignal` gets the number.
    explicit TSignalPipe(std::function<void(int signal)> onSignal);
    ~TSignalPipe() override;

private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
