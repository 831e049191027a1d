/*
 * Reads each recording whole, splits it into CSV records and turns the usable ones into
 * calibration rows. The header is resolved to column positions first, and each later record is
 * then checked field by field against those positions, the grid and the method. Rows, counts,
 * identities, the time span and errors from all the files collect in one Recordings. A bad row
 * costs only itself, and a bad header or unreadable file only that file, so one run reports the
 * problems of all of them.
 */
#include "uniformity/Recordings.h"

#include "uniformity/CsvRecords.h"
#include "uniformity/NumberText.h"
#include "uniformity/Quoted.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace probe::uniformity {

namespace {

// The header's names of the columns the evaluation reads.
struct Columns {
    // Positions within a record, counted from 0; empty when the header lacks the column.
    std::optional<std::size_t> time, identity, reading, status, frequency, polarisation, point,
        forward;
};

// The spreadsheet guard that the console puts in front of an identity that starts like a formula.
std::string IdentityOfCell(const std::string& cell) {
    // The quote goes only when a formula character follows: "'=A1" becomes "=A1", while "'abc" and
    // a lone quote stay as they are.
    if (cell.size() > 1 && cell.front() == '\'' && std::strchr("=+-@", cell[1]) != nullptr)
        return cell.substr(1);
    return cell;
}

// The whole file, or why it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    std::size_t got = 0;
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart afterwards.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed)
        why = std::strerror(error);
    return !failed;
}

// Reads one file into the shared Recordings. It keeps references to the recordings, to this file's
// entry in counts and to the grid, so all of them must outlive it and counts must not be resized
// meanwhile.
class FileReader {
  public:
    FileReader(Recordings& recordings, std::uint32_t file, const PointGrid& grid, Method method)
        : m_recordings(recordings), m_file(file), m_grid(grid), m_method(method),
          m_counts(recordings.counts[file]) {}

    void read(const std::string& text) {
        std::vector<CsvRecord> records;
        const char separator = SeparatorOf(text);
        // A semicolon as separator marks the profile with decimal commas; this must be set before
        // any row is read, since number() depends on it.
        m_decimalComma = separator == ';';
        if (const std::string why = SplitCsv(text, records, separator); !why.empty()) {
            error(0, why);
            return;
        }
        if (records.empty()) {
            error(0, "is empty: a recording starts with its header");
            return;
        }
        if (!readHeader(records.front()))
            return;
        for (std::size_t r = 1; r < records.size(); ++r)
            readRow(records[r]);
    }

  private:
    void error(int line, const std::string& why) {
        std::string where = m_recordings.files[m_file];
        if (line > 0)
            where += ':' + std::to_string(line);
        m_recordings.errors.push_back(where + ": " + why);
    }

    // Fills m_columns and m_width, on which every row read relies. Columns may come in any order
    // and unknown ones are ignored, but a wanted name given twice is refused, as it would be
    // unclear which one to read.
    bool readHeader(const CsvRecord& header) {
        m_width = header.fields.size();
        const std::map<std::string, std::optional<std::size_t>*> wanted{
            {"time", &m_columns.time},
            {"identity", &m_columns.identity},
            {"reading", &m_columns.reading},
            {"status", &m_columns.status},
            {"frequency_hz", &m_columns.frequency},
            {"polarisation", &m_columns.polarisation},
            {"point", &m_columns.point},
            {"forward_dbm", &m_columns.forward},
        };
        for (std::size_t i = 0; i < header.fields.size(); ++i) {
            const auto column = wanted.find(header.fields[i]);
            if (column == wanted.end())
                continue;
            if (column->second->has_value()) {
                error(header.line, "the header names " + column->first + " twice");
                return false;
            }
            *column->second = i;
        }
        // All missing columns are gathered into one message. Time and identity are not asked for,
        // so a file without them is accepted; reading is required only for constant power.
        std::string missing;
        const auto need = [&](const char* name, const std::optional<std::size_t>& column) {
            if (!column)
                missing += (missing.empty() ? "" : ", ") + std::string(name);
        };
        need("status", m_columns.status);
        need("frequency_hz", m_columns.frequency);
        need("polarisation", m_columns.polarisation);
        need("point", m_columns.point);
        need("forward_dbm", m_columns.forward);
        if (m_method == Method::ConstantPower)
            need("reading", m_columns.reading);
        if (!missing.empty()) {
            error(header.line, "the header has no column " + missing + " (a " +
                                   MethodName(m_method) + " calibration needs them)");
            return false;
        }
        return true;
    }

    // Checks a record in stages and stores it only after all have passed. An early return leaves
    // no row behind, just a count or an error.
    void readRow(const CsvRecord& record) {
        ++m_counts.rows;
        // Has to come before any field is fetched, because field() indexes the record without
        // checking its length.
        if (record.fields.size() != m_width) {
            error(record.line, std::to_string(record.fields.size()) +
                                   " fields where the header has " + std::to_string(m_width));
            return;
        }
        // Call it only for a column the header is known to have: either one that readHeader
        // requires or one tested first.
        const auto field = [&](const std::optional<std::size_t>& column) -> const std::string& {
            return record.fields[*column];
        };
        const std::string& status = field(m_columns.status);
        // These rows are counted and left before their other cells are looked at, so a missing
        // frequency or power in them is no error.
        if (status == "failed" || status == "off") {
            ++m_counts.failedOrOff;
            return;
        }
        const bool uncalibrated = status == "uncal";
        if (status != "good" && !uncalibrated) {
            error(record.line, "status " + Quoted(status) + " is none of good, uncal, failed, off");
            return;
        }
        const std::string& frequencyText = field(m_columns.frequency);
        const std::string& polarisationText = field(m_columns.polarisation);
        const std::string& pointText = field(m_columns.point);
        // Only a row with all three cells empty counts as outside the context. If just one or two
        // are empty, the checks below report it.
        if (frequencyText.empty() && polarisationText.empty() && pointText.empty()) {
            ++m_counts.outsideContext;
            return;
        }
        CalibrationRow row;
        row.file = m_file;
        row.line = record.line;
        row.uncalibrated = uncalibrated;
        const std::optional<double> frequency = number(frequencyText);
        // ReadNumber accepts "inf" and "nan", so finiteness is checked here.
        if (!frequency || !std::isfinite(*frequency) || *frequency <= 0) {
            error(record.line,
                  "frequency_hz " + Quoted(frequencyText) + " is not a frequency in Hz");
            return;
        }
        row.frequencyHz = *frequency;
        if (polarisationText != "H" && polarisationText != "V") {
            error(record.line, "polarisation " + Quoted(polarisationText) + " is neither H nor V");
            return;
        }
        row.polarisation = polarisationText.front();
        // The linearity point is not part of the grid, so its name is compared before the grid is
        // searched.
        if (pointText == kLinearityPointName) {
            row.point = kLinearityPoint;
        } else if (const std::optional<int> index = m_grid.indexOf(pointText)) {
            row.point = *index;
        } else {
            error(record.line, "point " + Quoted(pointText) + " is not one of the " +
                                   std::to_string(m_grid.count()) + " points " + m_grid.range() +
                                   " nor " + kLinearityPointName);
            return;
        }
        // Both calls need row.point already set, because a linearity row has different rules. The
        // first failure ends the row, so it yields one error at most.
        if (!readForward(field(m_columns.forward), record.line, row) ||
            !readReading(m_columns.reading ? field(m_columns.reading) : std::string(), record.line,
                         row))
            return;
        // Done only once the row is accepted, so rejected rows add no identity and do not widen
        // the time span.
        row.identity = identity(m_columns.identity ? field(m_columns.identity) : std::string());
        if (m_columns.time)
            noteTime(field(m_columns.time));
        // An uncalibrated row is stored as well, with its flag set; it is merely counted apart
        // from the used ones.
        if (uncalibrated)
            ++m_counts.uncalibrated;
        else
            ++m_counts.used;
        m_recordings.rows.push_back(row);
    }

    // Sets row.forwardDbm or reports why not. Infinity there stands for saturation alone, since a
    // written "inf" fails the finiteness test. The saturation word is accepted only for grid
    // points in a constant-field calibration.
    bool readForward(const std::string& text, int line, CalibrationRow& row) {
        const bool mayBeSaturated =
            m_method == Method::ConstantField && row.point != kLinearityPoint;
        if (text == kSaturatedText && mayBeSaturated) {
            row.forwardDbm = std::numeric_limits<double>::infinity();
            return true;
        }
        const std::optional<double> dbm = number(text);
        if (dbm && std::isfinite(*dbm)) {
            row.forwardDbm = *dbm;
            return true;
        }
        // The word was refused above, so the message explains why it does not fit this kind of row
        // or method.
        if (text == kSaturatedText)
            error(line, row.point == kLinearityPoint
                            ? "forward_dbm SAT in a linearity row: it needs the power measured"
                            : "forward_dbm SAT in a constant-power calibration, whose forward "
                              "power is set, the same at every point");
        else
            error(line, "forward_dbm " + Quoted(text) + " is not a power in dBm" +
                            (mayBeSaturated ? " nor SAT" : ""));
        return false;
    }

    bool readReading(const std::string& text, int line, CalibrationRow& row) {
        // NaN marks a row whose reading is not used: in a constant-field calibration or at the
        // linearity point the cell is not even parsed, whatever it holds.
        row.reading = std::numeric_limits<double>::quiet_NaN();
        if (m_method != Method::ConstantPower || row.point == kLinearityPoint)
            return true;
        const std::optional<double> field = number(text);
        if (!field || !std::isfinite(*field) || *field <= 0) {
            error(line, "reading " + Quoted(text) + " is not a field strength above 0 V/m");
            return false;
        }
        row.reading = *field;
        return true;
    }

    // A number of the file: in the Excel profile with a decimal comma ("12,5", "1,5e-7").
    std::optional<double> number(std::string text) const {
        // Takes its text by value, as the commas are replaced in place. "12,5" becomes "12.5",
        // while "1.234,5" becomes "1.234.5" and is rejected, so thousands separators are not
        // accepted.
        if (m_decimalComma)
            std::replace(text.begin(), text.end(), ',', '.');
        return ReadNumber(text);
    }

    // Returns the index of the name in the list shared by all files, adding it at first sight. The
    // guard is removed before the comparison, so a guarded and a plain spelling of one identity
    // get the same index. Indices stay valid because names are only appended.
    std::uint32_t identity(const std::string& cell) {
        const std::string name = IdentityOfCell(cell);
        std::vector<std::string>& identities = m_recordings.identities;
        for (std::uint32_t i = 0; i < identities.size(); ++i)
            if (identities[i] == name)
                return i;
        identities.push_back(name);
        return static_cast<std::uint32_t>(identities.size() - 1);
    }

    // Times are compared as text, which matches their order in time only if they share one format
    // with the largest unit first, such as "2026-12-16T09:12:44Z". An empty lastTime needs no test
    // of its own, as any text is greater.
    void noteTime(const std::string& time) {
        if (time.empty())
            return;
        if (m_recordings.firstTime.empty() || time < m_recordings.firstTime)
            m_recordings.firstTime = time;
        if (time > m_recordings.lastTime)
            m_recordings.lastTime = time;
    }

    Recordings& m_recordings;
    std::uint32_t m_file;
    const PointGrid& m_grid;
    Method m_method;
    FileCounts& m_counts;
    Columns m_columns;
    std::size_t m_width = 0;
    bool m_decimalComma = false;
};

} // namespace

Recordings ReadRecordings(const std::vector<std::string>& files, const PointGrid& grid,
                          Method method) {
    Recordings recordings;
    recordings.files = files;
    // Sized before the loop because each FileReader holds a reference to its entry.
    recordings.counts.resize(files.size());
    for (std::uint32_t f = 0; f < files.size(); ++f) {
        std::string text;
        std::string why;
        if (!ReadWholeFile(files[f], text, why)) {
            // The file keeps its place in files and counts, so the indices of the later files
            // still match.
            recordings.errors.push_back(files[f] + ": cannot be read: " + why);
            continue;
        }
        FileReader(recordings, f, grid, method).read(text);
    }
    return recordings;
}

} // namespace probe::uniformity
