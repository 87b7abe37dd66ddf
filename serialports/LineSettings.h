// The RTS and DTR handling of each port (comm32's LineControl.h), kept for hartpanel in the
// file "Ports.ini" in the folder of the port links: a section per port ("[COM1]") with the keys
// RtsControl, RtsDelayBefore, RtsDelayAfter and DtrControl, as hartprobe's Options.ini has them.
#pragma once

#include "LineControl.h"

#include <QString>

namespace serialports {

QString LineSettingsPath(const QString& linkFolder);

// The settings of port `portNumber`: the defaults where the file, its section or a key is
// absent. False with a Russian message when the file cannot be read or a value cannot be used;
// `control` then holds the defaults (the driver's RTS and DTR, as without the file).
bool ReadLineSettings(const QString& linkFolder, int portNumber, comm32::TLineControl& control,
                      QString* error);

// Writes the port's keys; every other line (the other ports' sections, comments) keeps its
// bytes. The file is saved whole (fileio::SaveFile), so a failed write or a full disk leaves
// it as it was. False with a Russian message, also when the folder does not exist (it is not
// created).
bool WriteLineSettings(const QString& linkFolder, int portNumber,
                       const comm32::TLineControl& control, QString* error);

} // namespace serialports
