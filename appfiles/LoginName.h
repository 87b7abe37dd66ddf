// Who runs the program, as records of operators' actions name them (an acknowledged alarm, a
// write to an analyser, a report): the login name of the real user.
#pragma once

#include <QString>

namespace appfiles {

// The user database's name of the real user; $USER when the database has none (a
// container without an entry); "uid <n>" when neither tells.
QString LoginName();

} // namespace appfiles
