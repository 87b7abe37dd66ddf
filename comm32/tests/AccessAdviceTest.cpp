// The advice for a serial device refused for lack of permission, over the device's owner,
// group and mode and the user's groups (values as stat and the group database give them).
#include "AccessAdvice.h"

#include <gtest/gtest.h>

namespace {

using comm32::AccessAdvice;
using comm32::TDeviceAccess;
using comm32::TUserAccess;

// The numbers matter only by being equal or not to a device's group and to the user's group lists;
// the names in the advice are passed separately.
constexpr gid_t kDialout = 20;
constexpr gid_t kTty = 5;
constexpr gid_t kTech = 1000;

// Describes a device whose data could be read. The braces fill TDeviceAccess by position, so its
// field order matters here; the leading true sets the result apart from the default-constructed
// value in the "device unknown" case.
TDeviceAccess Device(uid_t owner, const char* ownerName, gid_t group, const char* groupName,
                     mode_t mode) {
    return {true, owner, group, mode, QString::fromUtf8(ownerName), QString::fromUtf8(groupName)};
}

// The user tech, uid 1000, with two group lists: those in force for the running process and those
// the account has in the group database. They differ in the case of a group joined but waiting for
// a new login: {1000} against {1000, 20}.
TUserAccess Tech(std::vector<gid_t> process, std::vector<gid_t> account) {
    return {QStringLiteral("tech"), 1000, std::move(process), std::move(account)};
}

// Expected in two cases: the plain dialout device, and the unknown device, where dialout is
// assumed.
const QString kJoinDialout = "Нет прав на доступ к порту. Пользователь должен входить в группу "
                             "dialout: выполните «sudo usermod -aG dialout tech», затем выйдите "
                             "из системы и войдите снова.";
// Begins with the colon because it is appended directly to the text that ends in the device's
// mode.
const QString kNoGroupHelps = ": вступление в группу не поможет. Права устройства должен "
                              "изменить администратор (например, правилом udev).";

// Each case changes the owner, group, mode or group lists and expects the complete text, so any
// change of wording in the advice has to be made here too.
TEST(AccessAdvice, FollowsTheDeviceAndTheUsersGroups) {
    struct TCase {
        const char* name;
        TDeviceAccess device;
        TUserAccess user;
        QString advice;
    };
    // Joining is advised only where it would help: the group needs both read and write (0660 does,
    // 0640 and 0600 do not), and it must not be root's own group, even with 0660. A group already
    // in the account's list but not in the process's calls for a new login instead. If the mode
    // already admits the user, the text points to another cause of the refusal.
    const std::vector<TCase> cases = {
        {"group may use it, user not in it", Device(0, "root", kDialout, "dialout", 0660),
         Tech({kTech}, {kTech}), kJoinDialout},
        {"the device's own group is named, not dialout", Device(0, "root", 14, "uucp", 0660),
         Tech({kTech, kDialout}, {kTech, kDialout}),
         "Нет прав на доступ к порту. Пользователь должен входить в группу uucp: выполните "
         "«sudo usermod -aG uucp tech», затем выйдите из системы и войдите снова."},
        {"joined, but not in force before a new login",
         Device(0, "root", kDialout, "dialout", 0660), Tech({kTech}, {kTech, kDialout}),
         "Нет прав на доступ к порту. Пользователь tech уже включён в группу dialout, но она "
         "действует только после нового входа: выйдите из системы и войдите снова."},
        {"root's device, 0600, user in dialout", Device(0, "root", 0, "root", 0600),
         Tech({kTech, kDialout}, {kTech, kDialout}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю root и группе root, "
         "права rw------- (0600)" +
             kNoGroupHelps},
        {"dialout's device without group rights, user in dialout",
         Device(0, "root", kDialout, "dialout", 0600), Tech({kTech, kDialout}, {kTech, kDialout}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю root и группе dialout, "
         "права rw------- (0600)" +
             kNoGroupHelps},
        {"group may read only, user not in it", Device(0, "root", kDialout, "dialout", 0640),
         Tech({kTech}, {kTech}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю root и группе dialout, "
         "права rw-r----- (0640)" +
             kNoGroupHelps},
        {"root's group with rights is no group to join", Device(0, "root", 0, "root", 0660),
         Tech({kTech}, {kTech}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю root и группе root, "
         "права rw-rw---- (0660)" +
             kNoGroupHelps},
        {"own device without rights", Device(1000, "tech", kTty, "tty", 0000),
         Tech({kTech}, {kTech}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю tech и группе tty, "
         "права --------- (0000)" +
             kNoGroupHelps},
        {"the mode lets the user in: something else refuses",
         Device(0, "root", kDialout, "dialout", 0660), Tech({kTech, kDialout}, {kTech, kDialout}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю root и группе dialout, "
         "права rw-rw---- (0660), и по ним пользователь tech имеет доступ; доступ закрыт иначе "
         "(списком доступа или системой безопасности): обратитесь к администратору."},
        {"names unknown: numbers", Device(0, "", 4242, "", 02600), Tech({kTech}, {kTech}),
         "Нет прав на доступ к порту. Устройство принадлежит пользователю 0 и группе 4242, "
         "права rw------- (2600)" +
             kNoGroupHelps},
        {"device unknown: Debian's group for serial ports", TDeviceAccess{}, Tech({kTech}, {kTech}),
         kJoinDialout},
    };
    // A mismatch is reported with the case's name, and the remaining cases still run.
    for (const TCase& c : cases)
        EXPECT_EQ(AccessAdvice(c.device, c.user), c.advice) << c.name;
}

// Each of the last three octal digits becomes one group of three letters, for owner, group and
// others: in 0755 the 7 gives rwx and each 5 gives r-x.
TEST(AccessAdvice, ModeText) {
    EXPECT_EQ(comm32::ModeText(0660), QString("rw-rw----"));
    EXPECT_EQ(comm32::ModeText(0755), QString("rwxr-xr-x"));
    EXPECT_EQ(comm32::ModeText(0), QString("---------"));
    // The set-group-ID bit is not shown either: the 02600 case above expects rw------- as letters,
    // though its number is printed as 2600.
    EXPECT_EQ(comm32::ModeText(0100600), QString("rw-------")); // the file type is not shown
}

} // namespace
