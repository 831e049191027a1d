/*
 * Splits CSV text into records in one pass, keeping for each the line it starts on. SeparatorOf
 * looks at the first line alone and gives the separator that SplitCsv can be called with. Records
 * are appended as they end, so those before a fault are already in the caller's list when an error
 * text comes back.
 */
#include "uniformity/CsvRecords.h"

#include <algorithm>

namespace probe::uniformity {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(const CsvRecord& record) {
    return record.fields.size() == 1 && record.fields.front().empty();
}

} // namespace

char SeparatorOf(std::string_view text) {
    // Without a line end the whole text is the first line. A tie goes to the comma.
    const std::string_view first = text.substr(0, text.find('\n'));
    const auto semicolons = std::count(first.begin(), first.end(), ';');
    return semicolons > std::count(first.begin(), first.end(), ',') ? ';' : ',';
}

std::string SplitCsv(std::string_view text, std::vector<CsvRecord>& records, char separator) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    int line = 1;
    CsvRecord record{line, {std::string()}};
    // The line must be counted up before this runs, since the next record takes its number from
    // it.
    const auto endRecord = [&] {
        if (!IsBlank(record))
            records.push_back(std::move(record));
        record = CsvRecord{line, {std::string()}};
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // Fetched anew on each turn, as adding a field may move the others in memory.
        std::string& field = record.fields.back();
        const char c = text[i];
        // A quote opens a field only at its start; in 5"a it is an ordinary character.
        if (c == '"' && field.empty()) {
            // A quoted field, to its closing quote; a doubled quote is one quote.
            const int opened = line;
            ++i;
            for (;;) {
                if (i >= text.size())
                    return "line " + std::to_string(opened) +
                           ": a quote opened here is never closed";
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line ends inside quotes belong to the field but still count, so later records
                // keep their true line numbers.
                if (text[i] == '\n')
                    ++line;
                field += text[i++];
            }
            const bool fieldEnds = i >= text.size() || text[i] == separator || text[i] == '\n' ||
                                   (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
            if (!fieldEnds)
                return "line " + std::to_string(line) + ": text after a closing quote";
            // The index already stands on the separator or line end, which the next turn handles.
            continue;
        }
        if (c == separator) {
            record.fields.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The CR of a CRLF line end: the LF ends the record.
        } else if (c == '\n') {
            ++line;
            endRecord();
        } else {
            field += c;
        }
        ++i;
    }
    // Ends a last line that has no line end; after a final LF the record is blank and is dropped.
    endRecord();
    return {};
}

} // namespace probe::uniformity
