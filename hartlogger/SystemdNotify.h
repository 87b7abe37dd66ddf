// The service's messages to systemd (sd_notify): readiness, a status line for `systemctl
// status`, the watchdog's keep-alive and the stop. Outside systemd (no NOTIFY_SOCKET) every
// call does nothing and returns false, so the program runs the same from a terminal.
#pragma once

#include <QString>

#include <chrono>

namespace systemdnotify {

// "READY=1" with the status line, in one message: the start is over.
bool Ready(const QString& statusText);
// "STATUS=…": one line; line breaks in the text become spaces.
bool Status(const QString& text);
// "WATCHDOG=1": the program is alive.
bool Watchdog();
// "RELOADING=1": the settings are being read again; Ready() ends it.
bool Reloading();
// "STOPPING=1": the stop has begun.
bool Stopping();

// How often systemd expects Watchdog() (WatchdogSec= of the unit, for this process); zero when
// the watchdog is off. Sending at half of it leaves room for a slow moment.
std::chrono::microseconds WatchdogInterval();

} // namespace systemdnotify
