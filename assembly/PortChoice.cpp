#include "assembly/PortChoice.h"

#include "link/NumberText.h"

namespace probe {

void TellPortOpening(UiHooks& ui, const PortOpening& opening, std::int16_t portNo) {
    using Outcome = PortOpening::Outcome;
    for (const auto& [port, trouble] : opening.tried)
        ui.portTrouble(port, trouble);
    switch (opening.outcome) {
    case Outcome::Opened:
        ui.selectOption(portNo - 1);
        return;
    case Outcome::NotAvailable:
        ui.messageBox(QStringLiteral("COMM PORT") + NumberText(portNo) +
                          QStringLiteral("  Not Available"),
                      MessageIcon::Critical);
        return;
    case Outcome::NoneAvailable:
        ui.messageBox(QStringLiteral("No COMM PORTs Available"), MessageIcon::Critical);
        return;
    case Outcome::NumberNotValid:
        ui.messageBox(QStringLiteral("COMM ID ") + NumberText(portNo) +
                          QStringLiteral(" NOT VALID"),
                      MessageIcon::Critical);
        ui.endProgram();
        return;
    case Outcome::Quiet:
        return;
    }
}

void OpenCommPort(Link link, UiHooks& ui, std::int16_t& portNo, std::int16_t portNamed) {
    const PortOpening opening = OpenPort(link, portNo, portNamed);
    TellPortOpening(ui, opening, portNo);
}

} // namespace probe
