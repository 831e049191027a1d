#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace probe::uniformity {

// One record of a CSV file and the line it starts on (1 for the first).
struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
};

// The separator of a recording's fields: ';' when its first line holds more semicolons than
// commas (the console's Excel profile, whose header is "time;address;..."), else ','.
char SeparatorOf(std::string_view text);

// A recording's text split into records as RFC 4180 has it: fields split by the separator, a
// quoted field with its quotes doubled, which may hold separators and line ends. A UTF-8 byte
// order mark in front is skipped, lines end in CRLF or LF, and blank lines are left out. Returns
// why the text cannot be split ("line 12: a quote opened here is never closed"), or nothing.
std::string SplitCsv(std::string_view text, std::vector<CsvRecord>& records, char separator = ',');

} // namespace probe::uniformity
