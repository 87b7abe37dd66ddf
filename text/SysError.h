// Russian descriptions of the system's error codes, for messages the operator reads: what went
// wrong in words, and the code's name for whoever looks further.
#pragma once

#include <QString>

namespace syserror {

// "нет места на диске (ENOSPC)"; a code without a description of its own gets the system's
// text and its name.
QString Describe(int err);

} // namespace syserror
