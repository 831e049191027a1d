/*
 * Opens the serial port of a Link and turns each CommError into an outcome the caller can report.
 * OpenPort closes an open port, then tries numbers upward from portNo, while ReopenPort tries the
 * same port once more after a loss. Both end a successful opening with DelayMs, which measures its
 * pause on the Link's clock.
 */
#include "link/PortOpening.h"

namespace probe {

PortOpening OpenPort(Link link, std::int16_t& portNo, std::int16_t portNamed) {
    using Outcome = PortOpening::Outcome;
    PortOpening opening;
    CommPort& port = link.port;
    try {
        // setCommPort throws 8005 while a port is open, so the old one is closed first.
        if (port.portOpen())
            port.setPortOpen(false);
    } catch (const CommError&) {
        return opening; // closing failed: an error other than 68 and 380 ends the routine quietly
    }

    for (;;) { // the fallback comes back here with the next port
        try {
            port.setCommPort(portNo);
            port.setSettings(kPortSettings);
            port.setPortOpen(true);
            opening.tried.emplace_back(portNo, port.openAdvice());
            DelayMs(link.clock, 0.1f);
            opening.outcome = Outcome::Opened;
            return opening;
        } catch (const CommError& error) {
            if (error.number() == kPortNotAvailable) {
                opening.tried.emplace_back(portNo, QString::fromStdString(error.what()));
                if (portNamed != 0) {
                    opening.outcome = Outcome::NotAvailable;
                    return opening;
                }
                // From a default of 2, ports 3 and 4 follow; at 4 the walk stops and portNo stays
                // 4.
                if (portNo < kOptionButtons) {
                    ++portNo;
                    continue;
                }
                opening.outcome = Outcome::NoneAvailable;
                return opening;
            }
            if (error.number() == kPortNumberNotValid)
                opening.outcome = Outcome::NumberNotValid;
            return opening;
        }
    }
}

bool ReopenPort(Link link) {
    CommPort& port = link.port;
    if (port.portOpen())
        return true;
    try {
        // The number is not set again, since the port still holds it.
        port.setSettings(kPortSettings);
        port.setPortOpen(true);
    } catch (const CommError&) {
        return false;
    }
    // As after any opening: the line settles before the first frame.
    DelayMs(link.clock, 0.1f);
    return true;
}

void DelayMs(Clock& clock, float ms) {
    // 0.1 ms becomes 100000 ns; zero or less returns without sleeping.
    const auto length =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double, std::milli>(ms));
    const Clock::Duration start = clock.now();
    for (;;) {
        const Clock::Duration passed = clock.now() - start;
        if (passed >= length)
            return;
        // A sleep that ends early is followed by another for the remainder.
        clock.sleepFor(length - passed);
    }
}

} // namespace probe
