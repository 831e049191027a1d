#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace probe {

// What the command line selects: the address of the start-up version query ("IEEE=nn") and the
// serial port ("COMM=n"). The line is searched as one text, with exact case; the first occurrence
// of each option counts, wherever it stands, even inside a longer word.
struct CommandLineOptions {
    QByteArray addrPrefix = "#00";
    std::int16_t portNo = 1;
    std::int16_t portNamed = 0; // -1 when "COMM=" names the port: no fallback then
};

CommandLineOptions ReadCommandLineOptions(const QString& commandLine, std::int16_t defaultPort);

// The number at the start of a text: blanks skipped, an optional sign, digits and one decimal
// point; it stops at the first character that cannot go on; no number at all reads as 0.
double LeadingNumber(const QString& text);

} // namespace probe
