/*
 * Reads a table of frequencies and correction factors from text and interpolates between its rows.
 * Parse() picks one of two formats, the program's own or an analyser's export, and either parser
 * hands its rows to a RowReader, which checks them and converts them to Hz. The first bad line
 * ends the parsing with a Refusal that gives the line's number. What RowReader enforces, at least
 * two rows with positive, strictly ascending frequencies, is what factorAt() relies on for its
 * search and its divisions.
 */
#include "readings/CorrectionTable.h"

#include "link/PlainText.h"
#include "readings/CsvRow.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>

namespace probe {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into `text`, which must outlive it. A carriage return is taken off the end only,
// where splitting a CRLF file at the line feeds leaves it.
QByteArrayView Trimmed(QByteArrayView text) {
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.chop(1);
    return text;
}

// A number as a table writes it ("2.184", "+2.184", "8e7"); none for anything else.
std::optional<double> Number(QByteArrayView text) {
    // std::from_chars takes no leading plus sign, so it is removed first.
    if (text.startsWith('+'))
        text = text.sliced(1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "2.1dB" stops early and is refused. The last test is
    // needed because from_chars also reads "inf" and "nan".
    if (text.isEmpty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A word from the file as the operator reads it in a message: quoted, control bytes escaped.
QString Quoted(QByteArrayView text) {
    return QLatin1Char('"') + PlainText(QString::fromUtf8(text)) + QLatin1Char('"');
}

// A factor beyond this, either way, is a typing error or an exponent too many, not a probe's
// calibration: +100 dB multiplies the field by 100000.
constexpr double kFurthestFactorDb = 100;

// Seventeen significant digits tell any two doubles apart, so a message about two nearly equal
// frequencies never shows them as the same.
QString HzText(double hz) {
    return QString::number(hz, 'g', 17);
}

// The rows as they come, each checked against the one before.
class RowReader {
  public:
    // The row of `line`: "frequency,factor", the frequency in units of `hzEach` Hz.
    std::optional<CorrectionTable::Refusal> add(int line, QByteArrayView text, double hzEach) {
        const QList<QByteArray> fields = text.toByteArray().split(',');
        // A decimal comma is caught here: "1000000,2,184" has three fields.
        if (fields.size() != 2)
            return CorrectionTable::Refusal{
                line, QStringLiteral("%1 fields where a row has two: frequency_hz,factor_db")
                          .arg(fields.size())};
        std::optional<double> hz = Number(Trimmed(fields[0]));
        // Zero and negative frequencies have no logarithm, which factorAt() may need.
        if (!hz || *hz <= 0)
            return CorrectionTable::Refusal{
                line, QStringLiteral("frequency_hz %1 is not a frequency in Hz")
                          .arg(Quoted(Trimmed(fields[0])))};
        *hz *= hzEach;
        // From here on the frequency is in Hz, so the comparisons and messages below do not depend
        // on the file's unit.
        const std::optional<double> db = Number(Trimmed(fields[1]));
        if (!db)
            return CorrectionTable::Refusal{
                line,
                QStringLiteral("factor_db %1 is not a number").arg(Quoted(Trimmed(fields[1])))};
        // Exactly 100 dB either way is still accepted.
        if (std::abs(*db) > kFurthestFactorDb)
            return CorrectionTable::Refusal{
                line, QStringLiteral("factor_db %1 is beyond %2 dB either way")
                          .arg(Quoted(Trimmed(fields[1])))
                          .arg(kFurthestFactorDb)};
        // Comparing with the last row alone is enough, since the rows before it already ascend.
        // Equal frequencies are refused too: they would make the two ends of an interpolation the
        // same.
        if (!rows.empty()) {
            const double before = rows.back().frequencyHz;
            if (*hz == before)
                return CorrectionTable::Refusal{
                    line, QStringLiteral("%1 Hz again: line %2 has it already")
                              .arg(HzText(*hz))
                              .arg(m_lines.back())};
            if (*hz < before)
                return CorrectionTable::Refusal{
                    line, QStringLiteral("%1 Hz is below %2 Hz of line %3: the rows must ascend "
                                         "in frequency")
                              .arg(HzText(*hz), HzText(before))
                              .arg(m_lines.back())};
        }
        rows.push_back({*hz, *db});
        m_lines.push_back(line);
        return std::nullopt;
    }
    std::optional<CorrectionTable::Refusal> end() const {
        if (rows.size() >= 2)
            return std::nullopt;
        return CorrectionTable::Refusal{
            0, rows.empty() ? QStringLiteral("holds no row; a table needs at least two")
                            : QStringLiteral("holds one row; a table needs at least two")};
    }

    std::vector<CorrectionTable::Row> rows;

  private:
    // The file's line for each entry of `rows`, added in step with it, so that a refusal can point
    // to the earlier row.
    std::vector<int> m_lines;
};

// The first field of a line, as a key ("frequency unit"), lower case.
QByteArray KeyOf(QByteArrayView line) {
    // A line without a comma is all key, which is how the line "DATA" comes out as "data".
    const qsizetype comma = line.indexOf(',');
    return Trimmed(comma < 0 ? line : line.first(comma)).toByteArray().toLower();
}

// Everything after the first comma, its case kept so that messages quote the file as written;
// empty when there is no comma.
QByteArrayView ValueOf(QByteArrayView line) {
    const qsizetype comma = line.indexOf(',');
    return comma < 0 ? QByteArrayView() : Trimmed(line.sliced(comma + 1));
}

// A spectrum analyser's amplitude-correction export: a header of "key,value" lines, "DATA" on a
// line of its own, then the pairs. Ours starts with a "#" line, the header or a row.
bool IsAnalyserExport(const QList<QByteArray>& lines) {
    // Only the first line that is not blank is judged here: a comment, the header or a number
    // means the program's own format, even if "DATA" follows somewhere.
    for (const QByteArray& raw : lines) {
        const QByteArrayView line = Trimmed(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith('#') || KeyOf(line) == "frequency_hz" || Number(KeyOf(line)))
            return false;
        break;
    }
    // Without a "DATA" line the text goes to ParseOwn(), whose refusal then names the line it
    // cannot read.
    return std::any_of(lines.begin(), lines.end(), [](const QByteArray& raw) {
        return Trimmed(raw).compare("DATA", Qt::CaseInsensitive) == 0;
    });
}

} // namespace

std::variant<CorrectionTable, CorrectionTable::Refusal>
CorrectionTable::Parse(QByteArrayView text) {
    // The mark must go first, or the first line would not be recognised as a comment, a header or
    // a number.
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(qsizetype(sizeof kByteOrderMark - 1));
    // fromRawData() does not copy, so `text` must stay valid until the parsing returns; the
    // finished table keeps no reference to it.
    const QList<QByteArray> lines = QByteArray::fromRawData(text.data(), text.size()).split('\n');
    return IsAnalyserExport(lines) ? ParseAnalyserExport(lines) : ParseOwn(lines);
}

std::variant<CorrectionTable, CorrectionTable::Refusal>
CorrectionTable::ParseOwn(const QList<QByteArray>& lines) {
    CorrectionTable table;
    RowReader rows;
    // The header may stand only before the first row; comments and blank lines do not use up the
    // chance. A second header goes to RowReader, which refuses "frequency_hz" as a frequency.
    bool headerAllowed = true;
    int lineNumber = 0;
    for (const QByteArray& raw : lines) {
        // Blank and comment lines are counted as well, so a refusal gives the line number an
        // editor shows.
        ++lineNumber;
        const QByteArrayView line = Trimmed(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            const QByteArrayView comment = Trimmed(line.sliced(1));
            const qsizetype colon = comment.indexOf(':');
            // A comment without a colon is free text. One with an unknown key is passed over too,
            // while a known key with a bad value is refused. Settings may stand anywhere in the
            // file, and the last of a repeated key holds.
            if (colon < 0)
                continue;
            const QByteArray key = Trimmed(comment.first(colon)).toByteArray().toLower();
            const QByteArrayView value = Trimmed(comment.sliced(colon + 1));
            if (key == "certificate") {
                table.m_certificate = QString::fromUtf8(value);
            } else if (key == "calibrated" || key == "due") {
                const QDate date = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
                // The length test refuses anything beyond the ten characters of the date, such as
                // a time after it.
                if (!date.isValid() || value.size() != 10)
                    return Refusal{lineNumber, QStringLiteral("%1 %2 is not a date such as "
                                                              "2026-11-02")
                                                   .arg(QString::fromLatin1(key), Quoted(value))};
                (key == "due" ? table.m_due : table.m_calibrated) = date;
            } else if (key == "interpolation") {
                const QByteArray word = value.toByteArray().toLower();
                if (word == "log")
                    table.m_interpolation = Interpolation::Log;
                else if (word == "linear")
                    table.m_interpolation = Interpolation::Linear;
                else
                    return Refusal{lineNumber,
                                   QStringLiteral("interpolation %1 is neither log nor linear")
                                       .arg(Quoted(value))};
            }
            continue;
        }
        if (headerAllowed && KeyOf(line) == "frequency_hz" &&
            ValueOf(line).compare("factor_db", Qt::CaseInsensitive) == 0) {
            headerAllowed = false;
            continue;
        }
        headerAllowed = false;
        if (auto refusal = rows.add(lineNumber, line, 1))
            return *refusal;
    }
    if (auto refusal = rows.end())
        return *refusal;
    table.m_rows = std::move(rows.rows);
    return table;
}

std::variant<CorrectionTable, CorrectionTable::Refusal>
CorrectionTable::ParseAnalyserExport(const QList<QByteArray>& lines) {
    struct Unit {
        const char* name;
        double hz;
    };
    // In lower case, because the value is lowered before it is compared.
    static constexpr Unit kUnits[] = {{"hz", 1}, {"khz", 1e3}, {"mhz", 1e6}, {"ghz", 1e9}};
    CorrectionTable table;
    RowReader rows;
    // Without a "Frequency Unit" line the frequencies are taken as Hz.
    double hzEach = 1;
    bool data = false;
    int lineNumber = 0;
    for (const QByteArray& raw : lines) {
        ++lineNumber;
        const QByteArrayView line = Trimmed(raw);
        if (line.isEmpty())
            continue;
        // After "DATA" each line that is not blank must be a row; header keys are no longer looked
        // for, and a comment is refused.
        if (data) {
            if (auto refusal = rows.add(lineNumber, line, hzEach))
                return *refusal;
            continue;
        }
        const QByteArray key = KeyOf(line);
        const QByteArray value = ValueOf(line).toByteArray().toLower();
        if (key == "data") {
            data = true;
        } else if (key == "frequency unit") {
            const auto unit = std::find_if(std::begin(kUnits), std::end(kUnits),
                                           [&value](const Unit& u) { return value == u.name; });
            if (unit == std::end(kUnits))
                return Refusal{lineNumber, QStringLiteral("Frequency Unit %1 is none of Hz, kHz, "
                                                          "MHz, GHz")
                                               .arg(Quoted(ValueOf(line)))};
            // With "Frequency Unit,MHz" this is 1e6, and the row "80,2.184" is kept as 80000000
            // Hz. The unit is read only above "DATA", so it is settled before the first row.
            hzEach = unit->hz;
        } else if (key == "frequency interpolation") {
            // Header keys other than the ones tested here are passed over.
            if (value == "logarithmic" || value == "log")
                table.m_interpolation = Interpolation::Log;
            else if (value == "linear" || value == "lin")
                table.m_interpolation = Interpolation::Linear;
            else
                return Refusal{lineNumber,
                               QStringLiteral("Frequency Interpolation %1 is neither Logarithmic "
                                              "nor Linear")
                                   .arg(Quoted(ValueOf(line)))};
        }
    }
    if (auto refusal = rows.end())
        return *refusal;
    table.m_rows = std::move(rows.rows);
    return table;
}

// Does not extrapolate: outside the table the factor is 0 and `Where` says on which side, so a
// caller must look at it to tell this from a true 0 dB. Both end frequencies count as inside.
CorrectionTable::Factor CorrectionTable::factorAt(double frequencyHz) const {
    if (frequencyHz < lowestHz())
        return {Where::Below, 0};
    if (frequencyHz > highestHz())
        return {Where::Above, 0};
    // The first row at or above the frequency.
    const auto above =
        std::lower_bound(m_rows.begin(), m_rows.end(), frequencyHz,
                         [](const Row& row, double hz) { return row.frequencyHz < hz; });
    // A table's own frequency gives its factor unchanged. This also settles the lowest row, which
    // has no row before it for the step back below.
    if (above->frequencyHz == frequencyHz)
        return {Where::Inside, above->factorDb};
    const Row& low = *(above - 1);
    const Row& high = *above;
    // The share of the way from the low row to the high one. With 2 dB at 1 MHz and 6 dB at 100
    // MHz, 10 MHz is (7 - 6) / (8 - 6) = 0.5 of the way on the log scale, giving 4 dB; on the
    // linear scale it is 9 / 99, giving about 2.36 dB.
    const double share =
        m_interpolation == Interpolation::Log
            ? (std::log10(frequencyHz) - std::log10(low.frequencyHz)) /
                  (std::log10(high.frequencyHz) - std::log10(low.frequencyHz))
            : (frequencyHz - low.frequencyHz) / (high.frequencyHz - low.frequencyHz);
    return {Where::Inside, low.factorDb + share * (high.factorDb - low.factorDb)};
}

} // namespace probe
