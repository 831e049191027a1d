#pragma once

#include <QString>

namespace probe {

// Why a device would not open as a serial port, in the operator's words: what is wrong with it
// and, where the system tells, what to do ("permission denied — you are not in the group dialout
// that owns it: ...", "busy — held by minicom (process 4321)", "not a serial device (a regular
// file)"). It looks at the device itself: its kind, owner and mode, the lock files of serial
// programs, and who holds it open. Call it after an opening failed; empty when it finds nothing
// wrong.
QString DescribePortTrouble(const QString& device);

// Why a device's name cannot be used as it stands: a relative path ("ttyUSB0", "bus/probe"),
// which the serial library would look for under /dev and the programs' folder would not find
// either. A device is named by its full path; empty when it is one.
QString DevicePathTrouble(const QString& device);

// Who may use a device that refused us for want of permission, and where we stand.
struct DeviceAccess {
    QString owner;              // the owning user's name (its number when it has none)
    QString group;              // the owning group's name (its number when it has none)
    unsigned mode = 0;          // the permission bits, e.g. 0660
    bool inGroup = false;       // this process runs with the device's group
    bool listedInGroup = false; // the user belongs to it in the group database all the same
};

// "permission denied" and the way out: join the group that may use the device, or log in again
// when the group database already says so; otherwise who may use it.
QString PermissionTrouble(const DeviceAccess& access);

} // namespace probe
