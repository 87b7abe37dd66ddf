// Who is at the keyboard, as an acknowledgement records it: the login name.
#pragma once

#include <QString>

namespace overview {

// $USER when set, else the name of the process's user in the password database, else the user
// number ("uid 1000").
QString LoginName();

} // namespace overview
