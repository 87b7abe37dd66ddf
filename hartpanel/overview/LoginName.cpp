/*
 * Falls through to the next source when one gives nothing, so a process without an environment or
 * a password entry still gets a name.
 */
#include "LoginName.h"

#include <pwd.h>
#include <unistd.h>

namespace overview {

QString LoginName() {
    const QString user = qEnvironmentVariable("USER").trimmed();
    if (!user.isEmpty())
        return user;
    const uid_t uid = ::getuid();
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

} // namespace overview
