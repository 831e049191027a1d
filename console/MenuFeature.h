#pragma once

#include "assembly/OutputBuilder.h"
#include "console/ConsoleMenu.h"

#include <QObject>
#include <QString>

#include <vector>

namespace probe {

class ConsoleAssembly;

// One feature of the window's menu (Ports..., Record..., Publish to a broker..., ...): its entry
// and how it stands now, what choosing it opens, what it starts once the window shows. What the
// operator sets in it is saved through the menu's settings (MenuSettings), those keys alone. The
// menu is a list of features (DesktopMenu), in the order their entries show; "Adding a menu
// feature" in docs/conventions.md says what a new one touches.
//
// Nothing a feature shows may wait in an event loop of its own (exec(), a static dialog): the
// menu may be chosen at an event point of the polling loop, which must go on polling meanwhile.
class MenuFeature : public QObject {
  public:
    // The entry's words: "Record...". Empty: a line between entries.
    virtual QString text() const = 0;
    // How it stands, in brackets after the text while there is something to say ("Recording to
    // /data/run.csv, 120 rows"); empty: the text alone.
    virtual QString state() const { return {}; }
    // The whole of it where state() summarises it: the entry's tooltip.
    virtual QString stateInFull() const { return state(); }
    // A submenu to choose from (the units, the probes' trends); none: the entry opens the
    // feature's dialog.
    virtual std::vector<MenuEntry> choices() { return {}; }
    // Its dialog: shown with open() or show(), answering through signals.
    virtual void open() {}
    // Its line in About ("Not recording"); empty for none.
    virtual QString aboutLine() const { return {}; }
    // How it stands in the lab view's status strip, in a few words ("Recording run.csv, 120
    // rows"); a click there opens it as its entry does. Empty: no place in the strip.
    virtual QString stripText() const { return {}; }
    // True while its place in the strip calls for the operator (alarms wait to be acknowledged).
    virtual bool stripAlerts() const { return false; }
    // Once the window shows: what the feature starts or tells then.
    virtual void windowShown() {}
};

// The line between two groups of entries.
class MenuSeparator final : public MenuFeature {
  public:
    QString text() const override { return {}; }
};

// The entry a feature shows in the menu now: "Record... (Recording to /data/run.csv, 120 rows)".
MenuEntry EntryOf(MenuFeature& feature);

// The console's output site for an output that a dialog starts: what keeps it from starting is
// told in `error`, for the dialog to show, not in a box.
OutputSite SiteTellingInto(ConsoleAssembly& assembly, QString& error);
// ... for an output that starts on its own while the console polls (the settings' broker once
// its password is found): told in a notice.
OutputSite SiteTellingInANotice(ConsoleAssembly& assembly);

} // namespace probe
