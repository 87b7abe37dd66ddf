/*
 * Passes SIGTERM, SIGINT and SIGHUP to a callback on the event loop, one byte per signal. The
 * handler and the object share the file-wide descriptor pair, so no more than one TSignalPipe may
 * live at a time.
 */
#include "SignalPipe.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TSignalPipe::TSignalPipe(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1 && onSignal_)
            onSignal_(byte);
    });
    // Handlers go in last, when the pair and its notifier already stand ready for the first byte.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

TSignalPipe::~TSignalPipe() {
    if (!notifier_)
        return;
    // Default actions come back before the descriptors close, or a late signal would write to a
    // closed one.
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
