/*
 * Turns a refused port into advice for the operator, from the owner, group and mode of the device
 * and the identity of the user. DeviceAccessOf and CurrentUserAccess collect the facts from the
 * system, and AccessAdvice picks the text from those two structures alone, without system calls.
 * What it tells apart is a group the user must join, a group that takes effect after a new login,
 * and a refusal that no group can cure.
 */
#include "AccessAdvice.h"

#include <QByteArray>

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comm32 {

namespace {

constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

bool Contains(const std::vector<gid_t>& groups, gid_t group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The two-argument arg replaces both markers in one pass, so a '%' in a name is not taken for a
// marker. The group appears twice in the text.
QString JoinAdvice(const QString& group, const QString& user) {
    return QStringLiteral("Нет прав на доступ к порту. Пользователь должен входить в группу "
                          "%1: выполните «sudo usermod -aG %1 %2», затем выйдите из системы "
                          "и войдите снова.")
        .arg(group, user);
}

// An id without an entry in the user or group database is shown as its number.
QString NameOr(const QString& name, unsigned number) {
    return name.isEmpty() ? QString::number(number) : name;
}

} // namespace

QString ModeText(mode_t mode) {
    static constexpr char kLetters[] = "rwxrwxrwx";
    QString text;
    // Goes from the owner's read bit (0400) down to the others' execute bit (0001): 0660 gives
    // rw-rw----.
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400u >> bit)) ? QLatin1Char(kLetters[bit]) : QLatin1Char('-');
    return text;
}

QString AccessAdvice(const TDeviceAccess& device, const TUserAccess& user) {
    // If the name is unknown, the shell fills in $USER when the command is run.
    const QString userName = user.Name.isEmpty() ? QStringLiteral("$USER") : user.Name;
    // Nothing is known about the device, so the advice names dialout, the usual group of serial
    // ports on Debian.
    if (!device.Known)
        return JoinAdvice(QStringLiteral("dialout"), userName);

    const QString owner = NameOr(device.OwnerName, device.Owner);
    const QString group = NameOr(device.GroupName, device.Group);
    const bool isOwner = user.Uid == device.Owner;
    // Root's group is no group to put an operator in.
    const bool groupGivesAccess =
        device.Group != 0 && (device.Mode & kGroupReadWrite) == kGroupReadWrite;
    const bool inGroup = Contains(user.ProcessGroups, device.Group);
    // The usual case is a port of root and dialout with mode 0660 and a user outside dialout. An
    // owner with a read or write bit of his own goes on to the text below.
    if (groupGivesAccess && !inGroup && !(isOwner && (device.Mode & kOwnerReadWrite))) {
        // The group database already lists the user, but a running process keeps the groups it got
        // at login, so joining again would change nothing.
        if (Contains(user.AccountGroups, device.Group))
            return QStringLiteral(
                       "Нет прав на доступ к порту. Пользователь %1 уже включён в группу "
                       "%2, но она действует только после нового входа: выйдите из "
                       "системы и войдите снова.")
                .arg(userName, group);
        return JoinAdvice(group, userName);
    }

    // The mode is shown both as letters and as four octal digits, which also cover the set-id and
    // sticky bits that the letters leave out. A device of root and root with mode 0600 ends, for
    // an ordinary user, with the advice to have the rights changed.
    QString text = QStringLiteral("Нет прав на доступ к порту. Устройство принадлежит "
                                  "пользователю %1 и группе %2, права %3 (%4)")
                       .arg(owner, group, ModeText(device.Mode),
                            QStringLiteral("%1").arg(device.Mode & 07777, 4, 8, QLatin1Char('0')));
    if (groupGivesAccess || (isOwner && (device.Mode & kOwnerReadWrite) == kOwnerReadWrite))
        // The mode lets this user in: something else refuses (an access list, a security
        // module), which no group membership changes.
        text += QStringLiteral(", и по ним пользователь %1 имеет доступ; доступ закрыт иначе "
                               "(списком доступа или системой безопасности): обратитесь к "
                               "администратору.")
                    .arg(userName);
    else
        text += QStringLiteral(": вступление в группу не поможет. Права устройства должен "
                               "изменить администратор (например, правилом udev).");
    return text;
}

// stat follows symbolic links, so a link to a port gives the owner and mode of the device itself.
// On failure Known stays unset and the caller gets the general advice.
TDeviceAccess DeviceAccessOf(const QByteArray& path) {
    TDeviceAccess device;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return device;
    device.Known = true;
    device.Owner = st.st_uid;
    device.Group = st.st_gid;
    device.Mode = st.st_mode & 07777;
    // The result lies in storage of the C library that a later call may overwrite, so the name is
    // copied at once. Without an entry the name stays empty and the number is shown instead.
    if (const passwd* pw = ::getpwuid(st.st_uid); pw && pw->pw_name)
        device.OwnerName = QString::fromLocal8Bit(pw->pw_name);
    if (const group* g = ::getgrgid(st.st_gid); g && g->gr_name)
        device.GroupName = QString::fromLocal8Bit(g->gr_name);
    return device;
}

TUserAccess CurrentUserAccess() {
    TUserAccess user;
    // The effective user id, as access to files is checked against it and not the real one.
    user.Uid = ::geteuid();
    // pw is used again for getgrouplist below, so no other user lookup may come in between.
    const passwd* pw = ::getpwuid(user.Uid);
    if (pw && pw->pw_name) {
        user.Name = QString::fromLocal8Bit(pw->pw_name);
    } else {
        const QByteArray name = qgetenv("USER");
        user.Name = QString::fromLocal8Bit(name);
    }
    // getgroups need not include the effective group, so it is added separately. A duplicate does
    // no harm, because the list is just searched.
    user.ProcessGroups.push_back(::getegid());
    // With size 0 the call returns the number of groups and stores none.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        if (got > 0)
            user.ProcessGroups.insert(user.ProcessGroups.end(), groups.begin(),
                                      groups.begin() + got);
    }
    if (pw && pw->pw_name) {
        int size = 64;
        for (int tries = 0; tries < 4; ++tries) {
            std::vector<gid_t> groups(static_cast<size_t>(size));
            int n = size;
            // A negative result means the buffer was too small. With 100 groups the first try with
            // 64 fails and sets n to 100, the next size is max(100, 128) = 128, and the second try
            // succeeds. If all four fail, AccountGroups stays empty and the advice is to join the
            // group.
            if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) >= 0) {
                groups.resize(static_cast<size_t>(n));
                user.AccountGroups = std::move(groups);
                break;
            }
            size = std::max(n, size * 2); // n is the number needed
        }
    }
    return user;
}

} // namespace comm32
