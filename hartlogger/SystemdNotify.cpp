#include "SystemdNotify.h"

#include <systemd/sd-daemon.h>

namespace systemdnotify {

namespace {

// sd_notify: > 0 sent, 0 when not run by systemd, < 0 on an error of the socket.
bool Send(const QString& message) {
    return sd_notify(0, message.toUtf8().constData()) > 0;
}

// A line break would start another assignment of the message.
QString StatusLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QStringLiteral("STATUS=") + line;
}

} // namespace

bool Ready(const QString& statusText) {
    return Send(QStringLiteral("READY=1\n") + StatusLine(statusText));
}

bool Status(const QString& text) {
    return Send(StatusLine(text));
}

bool Watchdog() {
    return Send(QStringLiteral("WATCHDOG=1"));
}

bool Reloading() {
    return Send(QStringLiteral("RELOADING=1"));
}

bool Stopping() {
    return Send(QStringLiteral("STOPPING=1"));
}

std::chrono::microseconds WatchdogInterval() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::microseconds{0};
    return std::chrono::microseconds{static_cast<std::chrono::microseconds::rep>(usec)};
}

} // namespace systemdnotify
