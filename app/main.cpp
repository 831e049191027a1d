// probe-console [IEEE=nn] [COMM=n]: the composition root. It builds the port, the shared state and
// the window, and hands the command line to start-up; the logic lives in console/ and link/.
#include "Console.h"
#include "DesktopUi.h"
#include "Devices.h"
#include "EventLoop.h"
#include "Form1.h"
#include "SerialCommPort.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    probe::UseQtEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("probe-console"));

    probe::SerialCommPort port;
    probe::SteadyClock clock;
    probe::ConsoleState state;
    probe::Form1 form;
    probe::DesktopUi ui(form, port);
    probe::Console console(form, state, {port, clock}, ui);
    // A line lost while nothing asks it (no scan, no polling) is told at once as well.
    port.setLostHandler([&console] { console.NoticeLostPort(); });

    // The command line as one text: the arguments after the program's name, less those Qt took.
    console.Load(QApplication::arguments().mid(1).join(QLatin1Char(' ')));
    form.show();
    // A desktop activates a newly shown window; a bare X server (a kiosk, Xvfb) has no window
    // manager to do it, so ask for it: the first activation starts the version read.
    form.activateWindow();
    return app.exec();
}
