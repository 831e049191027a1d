#pragma once

#include <QString>

namespace probe {

enum class MessageIcon { Exclamation, Critical };

// What port opening (and the scan) need from the window: select an option button, tell the
// operator something in a message box or a notice, end the program. The window implements it;
// tests replace it.
class UiHooks {
  public:
    virtual ~UiHooks() = default;
    // Selects the port option button with this index; false when there is no such button.
    virtual bool selectOption(int index) = 0;
    // A modal box with one OK button; returns when the operator has closed it.
    virtual void messageBox(const QString& text, MessageIcon icon) = 0;
    // The box of a port that did not open, with the critical icon: `text` in the console's own
    // words ("COMM PORT 1  Not Available"), and beside them, in the box's smaller text, `why`:
    // each port tried and what is wrong with it ("/dev/ttyS0: busy — held by probe-console
    // (process 7520)"). Hooks without a window of their own show the words alone.
    virtual void portMessageBox(const QString& text, const QString& why) {
        (void)why;
        messageBox(text, MessageIcon::Critical);
    }
    // How an opening of port n went, told before any message box about it: why the port could
    // not be opened, naming the device and what is wrong ("/dev/ttyUSB0: permission denied —
    // ..."), or, once it opened, the port's openAdvice() (empty when all is well: a USB adapter
    // that holds replies back is told this way). The box keeps its own words; the console shows
    // the text in the port button's tooltip and on standard error.
    virtual void portTrouble(int port, const QString& trouble) = 0;
    // Tells the operator that the open port was lost, with the critical icon, without stopping
    // the caller: the polling loop goes on while the notice shows. Hooks without a window of
    // their own tell it like any other port message.
    virtual void portLost(const QString& text) { messageBox(text, MessageIcon::Critical); }
    // Tells the operator of trouble with an output of readings (a recording that cannot be
    // written, a broker that went away) and of its end, without stopping the caller. The
    // outputs tell once per outage.
    virtual void notice(const QString& text) = 0;
    // A notice of one output's trouble or of its end, `output` naming it ("broker"): while that
    // output's earlier notice still shows, the new text takes its place, so that no notice
    // tells of trouble that has passed. Hooks without a window tell it as any notice.
    virtual void outputNotice(const QString& output, const QString& text) {
        (void)output;
        notice(text);
    }
    // Ends the program at once. The console's hooks never return; test hooks record and return.
    virtual void endProgram() = 0;
};

} // namespace probe
