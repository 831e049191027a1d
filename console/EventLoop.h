#pragma once

namespace probe {

// Chooses Qt's own event dispatcher over the GLib one; call it before the QApplication is made.
// The polling loop runs the window's pending events after every probe it reads, and with nothing
// pending Qt's dispatcher takes about half the time of GLib's (18 against 33 us after a poll's
// wait on the line); the console needs nothing of GLib's. A QT_NO_GLIB already set is kept.
void UseQtEventDispatcher();

} // namespace probe
