// hartprobe's command-line options. Without any, the program runs its console as always; the
// options below do one thing each and end the program (the console commands are unchanged):
//   --list-ports            the serial devices of this machine and the ports bound now
//   --bind-port N DEVICE    binds port N ("COMN") to DEVICE by its link in the link folder
//   --scan                  lists the devices on the line (ProbeScan.h; run by main)
//   --help                  what the options are
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
    enum TAction { Console, ListPorts, BindPort, Scan, Help, Wrong };
    TAction Action = Console;
    int Port = 0;
    QString Device;
    QString Error; // for Wrong
};

// `arguments` without the program name.
TCommandLine ParseCommandLine(const QStringList& arguments);

struct TCommandResult {
    int ExitCode = 0;
    QString Out; // for standard output
    QString Err; // for standard error
};

// Carries out every action but Console and Scan. linkFolder: where the COMn links live; root:
// prefix of /dev and /sys (a test tree; empty for this machine).
TCommandResult RunCommandLine(const TCommandLine& line, const QString& linkFolder,
                              const QString& root = QString());
