/*
 * Turns the CSV text of a recording into a list of reads, each with its time in microseconds since
 * 1970, address, identity, optional reading and line in the file. Control runs from readRecording,
 * which loads the bytes, to parseRecording, which settles the separator, splits the text into
 * records, finds the columns by their header names and converts row by row. A row with too few
 * fields is merely counted, while a malformed cell throws RecordingError with the name and line,
 * so a caller gets a whole result or none.
 */
#include "sim/Recording.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>

namespace probesim {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CsvRecord {
    std::vector<std::string> fields;
    // Where the record starts; a quoted field may carry it over further lines.
    std::size_t line;
};

// RFC 4180 with the given separator; CRLF or LF; empty lines left out.
std::vector<CsvRecord> csvRecords(std::string_view text, char separator) {
    std::vector<CsvRecord> records;
    CsvRecord record{{}, 1};
    std::string field;
    bool quoted = false;
    bool any = false; // the record has something, an empty field included
    std::size_t line = 1;
    auto endRecord = [&] {
        // An unquoted single field leaves the flag unset, so the text is tested too. A line
        // holding just "" is a record with one empty field, a blank line is none.
        if (any || !field.empty()) {
            record.fields.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        // The move left the record unspecified, so it is built afresh; the line was already
        // advanced past the LF, so it names the next record's first line.
        record = {{}, line};
        field.clear();
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote; the second is skipped so that it
            // does not close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Line breaks inside quotes belong to the field but still count, or later messages
                // would name too low a line.
                if (c == '\n')
                    ++line;
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == separator) {
            record.fields.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n') {
            ++line;
            endRecord();
        } else if (c != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) {
            field += c;
        }
    }
    // Closes a last record that has no line end; after a final LF there is nothing pending and
    // this adds nothing.
    endRecord();
    return records;
}

std::string lowered(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmedCell(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The first line's separator: "sep=X" names it; else the one of "," and ";" that it holds more.
char separatorOf(std::string_view& text) {
    const std::string_view first = text.substr(0, text.find('\n'));
    if (lowered(first.substr(0, 4)) == "sep=" && first.size() >= 5) {
        const char named = first[4];
        // Takes the line and its LF off the caller's view so that the header comes first; the min
        // covers a text that ends without an LF.
        text.remove_prefix(std::min(text.size(), first.size() + 1));
        return named;
    }
    const auto commas = std::count(first.begin(), first.end(), ',');
    const auto semicolons = std::count(first.begin(), first.end(), ';');
    // A tie, such as a line with neither character, goes to the comma.
    return semicolons > commas ? ';' : ',';
}

// Checks the bounds itself, so callers may ask beyond the end. On failure the value may already be
// overwritten and must not be used.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int y, int m, int d) {
    // Counts years from March, so that January and February belong to the year before and a leap
    // day falls at its end.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0 becomes year -1, which is year 399 of
    // era -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    // Day of the March-based year: the fraction yields the days before each month, 0 for March, 31
    // for April, 61 for May.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. 1970-01-01 gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

std::optional<float> readingOf(std::string text) {
    // With every comma turned into a point, "12,5" reads as 12.5, while "1,234.5" becomes
    // "1.234.5" and is refused because characters are left over.
    std::replace(text.begin(), text.end(), ',', '.'); // a decimal comma
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<int> addressCell(std::string_view text) {
    int address = -1;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), address);
    // The whole cell must be the number: "5" and "05" both give 5, while "5x" and "100" give
    // nothing.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || address < 0 ||
        address > 99)
        return std::nullopt;
    return address;
}

// The console writes an identity that a spreadsheet would take for a formula with an apostrophe
// in front; the probe sent it without.
std::string identityOf(std::string_view cell) {
    // The apostrophe goes only when one of these four characters follows; any other leading
    // apostrophe is part of the identity.
    if (cell.size() >= 2 && cell[0] == '\'' && std::string_view("=+-@").find(cell[1]) != cell.npos)
        cell.remove_prefix(1);
    return std::string(cell);
}

} // namespace

// Microseconds since 1970-01-01 00:00, in UTC when a zone is given. Without one the time counts as
// if it were UTC.
std::optional<std::int64_t> parseRecordedTime(std::string_view text) {
    text = trimmedCell(text);
    int y, mo, d, h, mi, s;
    // The order matters: the length test comes before the single characters are indexed, and the
    // ranges are compared only once digitsAt has set the numbers. A second of 60 is let through
    // and lands on the next minute.
    if (!digitsAt(text, 0, 4, y) || text.size() < 19 || text[4] != '-' ||
        !digitsAt(text, 5, 2, mo) || text[7] != '-' || !digitsAt(text, 8, 2, d) ||
        (text[10] != 'T' && text[10] != ' ') || !digitsAt(text, 11, 2, h) || text[13] != ':' ||
        !digitsAt(text, 14, 2, mi) || text[16] != ':' || !digitsAt(text, 17, 2, s) || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    std::int64_t us =
        ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60'000'000LL + s * 1'000'000LL;
    std::size_t i = 19;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        // Each digit weighs a tenth of the one before: ".25" adds 200000 + 50000. After six digits
        // the scale is 0, so finer digits are read but add nothing.
        std::int64_t scale = 100'000;
        std::size_t digits = 0;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            us += (text[i] - '0') * scale;
            scale /= 10;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
    }
    const std::string_view zone = text.substr(i);
    int zh = 0, zm = 0;
    if (zone.empty() || zone == "Z")
        return us;
    // Local time ahead of UTC is reduced: 12:00 at +02:00 gives 10:00, at -02:00 it gives 14:00.
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2, zh) &&
        zone[3] == ':' && digitsAt(zone, 4, 2, zm))
        return us - (zone[0] == '+' ? 1 : -1) * (zh * 60 + zm) * 60'000'000LL;
    return std::nullopt;
}

Recording parseRecording(std::string_view text, const std::string& name) {
    // Must go before the first line is examined, or the mark would stick to "sep=" or to the first
    // column name and neither would be recognised.
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    const std::string_view whole = text;
    const char separator = separatorOf(text);
    // Lines skipped before the header (a "sep=" line) still count in the messages.
    const std::size_t skipped = static_cast<std::size_t>(
        std::count(whole.begin(), whole.begin() + (whole.size() - text.size()), '\n'));
    const std::vector<CsvRecord> records = csvRecords(text, separator);
    auto where = [&](std::size_t line) { return name + ":" + std::to_string(line + skipped); };
    if (records.empty())
        throw RecordingError(name + ": empty, not a recording");

    std::map<std::string, std::size_t> columns;
    // Names match without regard to case or outer blanks, and extra columns do no harm. For a
    // repeated name the first column wins, as emplace keeps the existing entry.
    for (std::size_t i = 0; i < records[0].fields.size(); ++i)
        columns.emplace(lowered(trimmedCell(records[0].fields[i])), i);
    std::size_t widest = 0;
    // The keys are views of string literals, so they stay valid.
    std::map<std::string_view, std::size_t> at;
    for (const std::string_view column : {"time", "address", "identity", "reading", "status"}) {
        const auto it = columns.find(std::string(column));
        if (it == columns.end())
            throw RecordingError(where(records[0].line) + ": the header has no column '" +
                                 std::string(column) + "', not a recording");
        at[column] = it->second;
        // The number of fields a row needs to reach the last required column; with that column at
        // index 4 it is 5. This check is what makes the indexing by column below stay in range.
        widest = std::max(widest, it->second + 1);
    }

    Recording recording;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        if (record.fields.size() < widest) {
            ++recording.cutShort;
            continue;
        }
        auto field = [&](std::string_view column) {
            return trimmedCell(record.fields[at[column]]);
        };
        const std::optional<std::int64_t> time = parseRecordedTime(field("time"));
        if (!time)
            throw RecordingError(where(record.line) + ": '" + std::string(field("time")) +
                                 "' is not a time");
        const std::optional<int> address = addressCell(field("address"));
        if (!address)
            throw RecordingError(where(record.line) + ": '" + std::string(field("address")) +
                                 "' is not an address from 00 to 99");
        const std::string status = lowered(field("status"));
        std::optional<float> reading;
        // For "failed" and "off" the reading cell is not even parsed. With other statuses an empty
        // cell gives a read without a value, except for "good", which must have one.
        if (status != "failed" && status != "off" && !field("reading").empty()) {
            reading = readingOf(std::string(field("reading")));
            if (!reading)
                throw RecordingError(where(record.line) + ": '" + std::string(field("reading")) +
                                     "' is not a reading");
        } else if (status == "good") {
            throw RecordingError(where(record.line) + ": a good read without a reading");
        }
        // The identity is taken untrimmed, unlike the other cells, so blanks in it are kept.
        recording.reads.push_back({*time, *address, identityOf(record.fields[at["identity"]]),
                                   reading, record.line + skipped});
    }
    // A header alone, or one followed only by short rows, is refused, so a returned recording has
    // at least one read.
    if (recording.reads.empty())
        throw RecordingError(name + ": holds no reads");
    return recording;
}

Recording readRecording(const std::string& path) {
    // Binary mode keeps the bytes as they are in the file; line ends are dealt with in csvRecords.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw RecordingError("cannot read the recording " + path);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    if (file.bad())
        throw RecordingError("cannot read the recording " + path);
    return parseRecording(text, path);
}

} // namespace probesim
