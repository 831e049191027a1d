/*
 * Opens a serial port and turns the result into calls on the UI. OpenCommPort lets OpenPort do the
 * work, then TellPortOpening reports each port tried before it acts on the outcome as a whole.
 */
#include "assembly/PortChoice.h"

#include "link/NumberText.h"

#include <QStringList>

namespace probe {

namespace {

// Why the ports tried did not open, a port a line: the box's smaller text. One port alone needs
// no name, the box's own words give it.
QString WhyNotOpened(const PortOpening& opening) {
    QStringList lines;
    // An empty trouble adds no line. The "Comm" prefix depends on how many ports were tried, not
    // on how many failed: two tried and one failed still gives "Comm2: ...".
    for (const auto& [port, trouble] : opening.tried)
        if (!trouble.isEmpty())
            lines.append(opening.tried.size() == 1
                             ? trouble
                             : QStringLiteral("Comm%1: %2").arg(port).arg(trouble));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void TellPortOpening(UiHooks& ui, const PortOpening& opening, std::int16_t portNo) {
    using Outcome = PortOpening::Outcome;
    // Empty troubles are passed on too, unlike in WhyNotOpened.
    for (const auto& [port, trouble] : opening.tried)
        ui.portTrouble(port, trouble);
    switch (opening.outcome) {
    case Outcome::Opened:
        // The option index counts from 0, so port 1 selects 0.
        ui.selectOption(portNo - 1);
        return;
    case Outcome::NotAvailable:
        ui.portMessageBox(QStringLiteral("COMM PORT") + NumberText(portNo) +
                              QStringLiteral("  Not Available"),
                          WhyNotOpened(opening));
        return;
    case Outcome::NoneAvailable:
        ui.portMessageBox(QStringLiteral("No COMM PORTs Available"), WhyNotOpened(opening));
        return;
    case Outcome::NumberNotValid:
        ui.messageBox(QStringLiteral("COMM ID ") + NumberText(portNo) +
                          QStringLiteral(" NOT VALID"),
                      MessageIcon::Critical);
        ui.endProgram();
        return;
    // No box is shown, though the loop above has already passed on the ports tried.
    case Outcome::Quiet:
        return;
    }
}

void OpenCommPort(Link link, UiHooks& ui, std::int16_t& portNo, std::int16_t portNamed) {
    const PortOpening opening = OpenPort(link, portNo, portNamed);
    // Here portNo is read after OpenPort has returned.
    TellPortOpening(ui, opening, portNo);
}

} // namespace probe
