/*
 * Turns the process's real uid into a name, so a set-uid start still reports the user who launched
 * it.
 */
#include "LoginName.h"

#include <pwd.h>
#include <unistd.h>

namespace appfiles {

QString LoginName() {
    const uid_t uid = ::getuid();
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("uid %1").arg(uid) : user;
}

} // namespace appfiles
