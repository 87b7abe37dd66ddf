// Start-up and shut-down of hartpanel: the shared objects in their order, the main window,
// the event loop.
#pragma once

#include "DataCore.h"

#include <QString>

#include <functional>

class TfmMain;
struct TAppObjects;

struct TStartOptions {
    // The link layer's settings; the program uses the defaults (COM1, real time limits).
    TDataManagerOptions Link;
    // Folder of devaddr.adr, the archive and the manuals; empty: the program's folder.
    QString ProgramFolder;
    // Runs once the main window is shown (tests drive and close it from here).
    std::function<void(TfmMain&)> OnShown;
};

// Creates the link layer (opening the port), the measurement model and the view manager, in
// this order. When the port cannot be opened, shows the fatal box "Application Error" with
// the error's class and message through UserDialogs() and returns false with nothing left
// created.
bool CreateSharedObjects(TAppObjects& app, const TDataManagerOptions& link);

// The whole program: shared objects, the main window and the address dialog, the event loop
// until the window closes, then shut-down in order. Returns the exit code: 1 when the port
// could not be opened. A QApplication must exist.
int RunHartpanel(const TStartOptions& options = {});
