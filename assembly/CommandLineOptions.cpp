/*
 * Picks the start-up address and the port out of the command line, searched as one text. A fixed
 * number of characters after each option's '=' is cut out and LeadingNumber turns them into a
 * value; an option that is not found leaves its default.
 */
#include "assembly/CommandLineOptions.h"

#include "link/NumberText.h"

#include <cmath>

namespace probe {

double LeadingNumber(const QString& text) {
    QString number;
    bool digits = false;
    bool point = false;
    for (const QChar c : text) {
        // Blanks are dropped wherever they stand, not just in front: "1 2" reads as 12, and the "7
        // " cut from "IEEE=7 COMM=1" as 7.
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (number.isEmpty() && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            number += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            number += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    // A sign or a point alone, such as "-" or ".", holds no digit to convert.
    if (!digits)
        return 0.0;
    return number.toDouble();
}

CommandLineOptions ReadCommandLineOptions(const QString& commandLine, std::int16_t defaultPort) {
    CommandLineOptions options;

    const QString addressOption = QStringLiteral("IEEE=");
    const qsizetype address = commandLine.indexOf(addressOption, 0, Qt::CaseSensitive);
    if (address >= 0) {
        // The cut ignores what follows it: "IEEE=123" gives 12.
        const double value = LeadingNumber(commandLine.mid(address + addressOption.size(), 2));
        // Two characters read as -9 to 99; a fraction rounds for the "00" format.
        options.addrPrefix = '#' + TwoDigitAddress(static_cast<int>(std::round(value))).toLatin1();
    }

    // One character is cut here, so "COMM=12" names port 1.
    const QString portOption = QStringLiteral("COMM=");
    const qsizetype port = commandLine.indexOf(portOption, 0, Qt::CaseSensitive);
    if (port >= 0) {
        // One character: a digit names its port, anything else (or nothing) names port 0.
        options.portNo =
            static_cast<std::int16_t>(LeadingNumber(commandLine.mid(port + portOption.size(), 1)));
        options.portNamed = -1;
    } else {
        options.portNo = defaultPort;
        options.portNamed = 0;
    }
    return options;
}

} // namespace probe
