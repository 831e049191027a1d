#include "PortOpening.h"

#include "NumberText.h"

namespace probe {

void OpenCommPort(Link link, UiHooks& ui, std::int16_t& portNo, std::int16_t portNamed) {
    CommPort& port = link.port;
    try {
        if (port.portOpen())
            port.setPortOpen(false);
    } catch (const CommError&) {
        return; // closing failed: an error other than 68 and 380 ends the routine quietly
    }

    for (;;) { // the fallback comes back here with the next port
        try {
            port.setCommPort(portNo);
            port.setSettings(kPortSettings);
            port.setPortOpen(true);
            ui.portTrouble(portNo, port.openAdvice());
            DelayMs(link.clock, 0.1f);
            // Ports 5 to 9 have no option button: the port stays open, nothing is selected.
            ui.selectOption(portNo - 1);
            return;
        } catch (const CommError& error) {
            if (error.number() == kPortNotAvailable) {
                ui.portTrouble(portNo, QString::fromStdString(error.what()));
                if (portNamed != 0) {
                    ui.messageBox(QStringLiteral("COMM PORT") + NumberText(portNo) +
                                      QStringLiteral("  Not Available"),
                                  MessageIcon::Critical);
                    return;
                }
                if (portNo < kOptionButtons) {
                    ++portNo;
                    continue;
                }
                ui.messageBox(QStringLiteral("No COMM PORTs Available"), MessageIcon::Critical);
                return;
            }
            if (error.number() == kPortNumberNotValid) {
                ui.messageBox(QStringLiteral("COMM ID ") + NumberText(portNo) +
                                  QStringLiteral(" NOT VALID"),
                              MessageIcon::Critical);
                ui.endProgram();
                return;
            }
            return;
        }
    }
}

void DelayMs(Clock& clock, float ms) {
    const auto length =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double, std::milli>(ms));
    const Clock::Duration start = clock.now();
    for (;;) {
        const Clock::Duration passed = clock.now() - start;
        if (passed >= length)
            return;
        clock.sleepFor(length - passed);
    }
}

} // namespace probe
