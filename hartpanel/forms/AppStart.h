// Start-up and shut-down of hartpanel: the shared objects in their order, the main window,
// the event loop.
#pragma once

#include "DataCore.h"

#include <QString>
#include <QStringList>

#include <functional>

class TfmMain;
struct TAppObjects;
namespace appfiles {
struct TFolders;
}

struct TStartOptions {
    // The link layer's settings; the program uses the defaults (COM1, real time limits).
    TDataManagerOptions Link;
    // Folder of devaddr.adr, the archive and the manuals; empty: the program's folder.
    QString ProgramFolder;
    // Where the manuals are looked up, in this order; empty: the program folder.
    QStringList ManualFolders;
    // When the port cannot be opened at start: given the reason, lets the operator bind a
    // device to the port and returns true to try again. Without it, or when it returns false,
    // the program ends as it always does.
    std::function<bool(const QString& reason)> RebindAfterOpenFailure;
    // Runs once the main window is shown (tests drive and close it from here).
    std::function<void(TfmMain&)> OnShown;
};

// Creates the link layer (opening the port), the measurement model and the view manager, in
// this order. When the port cannot be opened, shows the fatal box "Application Error" with
// the error's class and message through UserDialogs() and returns false with nothing left
// created.
bool CreateSharedObjects(TAppObjects& app, const TDataManagerOptions& link);
// The same, but a failed opening is first offered to `rebind` (see TStartOptions); the fatal
// box is shown only when there is no `rebind`. False when the program is to end.
bool CreateSharedObjects(TAppObjects& app, const TDataManagerOptions& link,
                         const std::function<bool(const QString& reason)>& rebind);

// The start options of the program for where it keeps its files. Portable: the program's
// folder, as always. Installed: the user's data folder (created here, and made the folder of
// the COMn links), the manuals from there and then from the package's documentation, and a
// port that does not open at start offered to the device chooser.
TStartOptions StartOptionsFor(const appfiles::TFolders& folders);

// The whole program: shared objects, the main window and the address dialog, the event loop
// until the window closes, then shut-down in order. Returns the exit code: 1 when the port
// could not be opened. A QApplication must exist.
int RunHartpanel(const TStartOptions& options = {});
