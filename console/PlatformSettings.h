#pragma once

#include <QByteArray>

#include <string>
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
// - QT_XCB_NO_MITSHM: repaints go to an X server in the request itself, not through shared memory.
//   With shared memory Qt 6.4 waits for the server to have read a region before it paints there
//   again, a round trip before every lamp's repaint (about 0.15 ms a poll); without it 42 panels
//   poll 0.015 x the bare poller faster on 2 cores and on 15, and 4 panels alike.
std::vector<PlatformSetting> ConsolePlatformSettings();

// Sets in this process's environment each of the settings that is not set already (a choice the
// user made is kept), less those named in `leftAtQtsDefault` (the benchmark's figure before and
// after one). Only the programs' entry points call it, before the QApplication is made.
void UseConsolePlatformSettings(const std::vector<std::string>& leftAtQtsDefault = {});

} // namespace probe
