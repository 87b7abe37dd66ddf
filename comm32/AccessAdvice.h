// What an operator refused a serial device for lack of permission is told to do. The advice
// follows the device's owner, group and mode and the user's groups: joining the device's group
// only helps when that group may read and write the device and the user is not in it yet.
//
// The advice itself is a plain function of plain values; the two readers fill them from the
// system (stat of the device, the groups of the process and of the user's account).
#pragma once

#include <QString>

#include <sys/types.h>
#include <vector>

namespace comm32 {

// The device as stat found it.
struct TDeviceAccess {
    bool Known = false; // false: stat failed, nothing below is valid
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;   // permission bits (the low 12 bits are used)
    QString OwnerName; // empty: shown as the number
    QString GroupName;
};

// The user the program runs as.
struct TUserAccess {
    QString Name;
    uid_t Uid = 0;
    // The groups in force for this process (effective group and supplementary groups).
    std::vector<gid_t> ProcessGroups;
    // The groups the account belongs to in the group database (in force from the next login).
    std::vector<gid_t> AccountGroups;
};

// One line that starts "Нет прав на доступ к порту." and says what helps:
// - the device's group may read and write and the user is not in it: join it with
//   «sudo usermod -aG GROUP USER», then log in again;
// - the account is in that group already but this login is not: log in again;
// - otherwise (the group may not read and write, the group is root's, or the user is in the
//   group already): the device's owner, group and mode, and that the administrator has to
//   change the device's permissions.
// An unknown device gets the advice for the group serial ports have on Debian, dialout.
QString AccessAdvice(const TDeviceAccess& device, const TUserAccess& user);

// "rw-rw----" of the low nine permission bits.
QString ModeText(mode_t mode);

// The readers of the system's values for AccessAdvice.
TDeviceAccess DeviceAccessOf(const QByteArray& path);
TUserAccess CurrentUserAccess();

} // namespace comm32
