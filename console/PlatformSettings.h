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
// Shared memory for repaints on an X server (QT_XCB_NO_MITSHM) stays at Qt's default: without it a
// small repaint goes out sooner (no round trip to the server before the next one), but the large
// panels of a short range poll slower, by more than the small panels of a long range gain.
std::vector<PlatformSetting> ConsolePlatformSettings();

// Sets in this process's environment each of the settings that is not set already (a choice the
// user made is kept), less those named in `leftAtQtsDefault` (the benchmark's figure before and
// after one). Only the programs' entry points call it, before the QApplication is made.
void UseConsolePlatformSettings(const std::vector<std::string>& leftAtQtsDefault = {});

} // namespace probe
