// The serial component's diagnostic log: one name and one file per process, shared by every port
// of the process and written by the owner's thread and both workers of each port. The lines are
// ASCII (anything else becomes '?') and end in CR LF. Nothing is written unless an owner names a
// file (TComm32::SetCommsLogFileName).
#pragma once

#include <QString>

#include <string>

namespace comm32::commlog {

// The name shared by every port of the process; empty turns the log off.
void SetSharedLogName(const QString& name);
// Opens (truncates) the file; a file that cannot be opened leaves the log silent.
void OpenLogFile(const QString& name);
void CloseLogFile();
// One line; a line that cannot be written is lost, the port keeps working.
void LogLine(const std::string& text);
// `prefix` and the English description of the system error `err` (never a translated one: the
// log stays ASCII whatever the locale); 0 counts as a lack of memory.
void LogError(const char* prefix, int err);

} // namespace comm32::commlog
