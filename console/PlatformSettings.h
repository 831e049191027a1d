#pragma once

#include <QByteArray>

#include <vector>

namespace probe {

// A setting of Qt's platform that the console chooses for itself, so that no user has to: an
// environment variable that Qt reads when the QApplication is made.
struct PlatformSetting {
    QByteArray name;
    QByteArray value;
};

// The console's settings:
// - QT_NO_GLIB: Qt's own event dispatcher instead of GLib's. The polling loop runs the window's
//   pending events after every probe it reads, and with nothing pending Qt's dispatcher takes
//   about half the time of GLib's (18 against 33 us after a poll's wait on the line).
// - QT_XCB_NO_MITSHM: on an X server, repaints travel to the server in the request itself instead
//   of through shared memory. With shared memory Qt 6.4 waits for a round trip to the server
//   before it paints over a region that it has handed over and the server may not have read yet,
//   and the loop paints every lamp twice a poll (green, then grey): one round trip a poll between
//   the reply and the next frame. A lamp, a reading and the status line are a few kilobytes.
std::vector<PlatformSetting> ConsolePlatformSettings();

// Sets in this process's environment each of the settings that is not set already (a choice the
// user made is kept). Only the programs' entry points call it, before the QApplication is made.
void UseConsolePlatformSettings();

} // namespace probe
