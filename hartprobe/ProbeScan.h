// hartprobe --scan: finds the HART devices on the line (command 0 in a short frame to polling
// addresses 0..15, then command 3 to each ЛМ analyser found, for its kind), prints the list and
// ends. The exchanges go through the data manager and its exchange thread like every request
// of the program; the scan sequence is the one hartpanel's "Найти…" runs.
#pragma once

class TApplication;
class TDataManager;

// Registers the scan's observer with the data manager for the scan's duration, runs the scan
// and prints through the application object: the note on its duration, the list and a summary line.
// Returns the exit code: 0 after a complete scan (also when nothing answered), 1 when a request
// could not be sent (the port cannot be opened or written; the error line is printed as in the
// console).
int RunLineScan(TApplication& application, TDataManager& dataManager);
