#include "readings/CorrectionTable.h"

#include "link/PlainText.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace probe {

namespace {

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text) {
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.chop(1);
    return text;
}

// A number as a table writes it ("2.184", "+2.184", "8e7"); none for anything else.
std::optional<double> Number(QByteArrayView text) {
    if (text.startsWith('+'))
        text = text.sliced(1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.isEmpty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A word from the file as the operator reads it in a message: quoted, control bytes escaped.
QString Quoted(QByteArrayView text) {
    return QLatin1Char('"') + PlainText(QString::fromUtf8(text)) + QLatin1Char('"');
}

QString HzText(double hz) {
    return QString::number(hz, 'g', 17);
}

} // namespace

std::variant<CorrectionTable, CorrectionTable::Refusal>
CorrectionTable::Parse(QByteArrayView text) {
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(kByteOrderMark.size());
    CorrectionTable table;
    std::vector<int> rowLines;
    bool headerAllowed = true;
    int lineNumber = 0;
    for (const QByteArrayView raw : QByteArray::fromRawData(text.data(), text.size()).split('\n')) {
        ++lineNumber;
        const QByteArrayView line = Trimmed(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            const QByteArrayView comment = Trimmed(line.sliced(1));
            const qsizetype colon = comment.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = Trimmed(comment.first(colon)).toByteArray().toLower();
            const QByteArrayView value = Trimmed(comment.sliced(colon + 1));
            if (key == "certificate") {
                table.m_certificate = QString::fromUtf8(value);
            } else if (key == "calibrated" || key == "due") {
                const QDate date = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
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
        const QList<QByteArray> fields = line.toByteArray().split(',');
        if (headerAllowed && fields.size() == 2 &&
            Trimmed(fields[0]).compare("frequency_hz", Qt::CaseInsensitive) == 0 &&
            Trimmed(fields[1]).compare("factor_db", Qt::CaseInsensitive) == 0) {
            headerAllowed = false;
            continue;
        }
        headerAllowed = false;
        if (fields.size() != 2)
            return Refusal{lineNumber,
                           QStringLiteral("%1 fields where a row has two: frequency_hz,factor_db")
                               .arg(fields.size())};
        const std::optional<double> hz = Number(Trimmed(fields[0]));
        if (!hz || *hz <= 0)
            return Refusal{lineNumber, QStringLiteral("frequency_hz %1 is not a frequency in Hz")
                                           .arg(Quoted(Trimmed(fields[0])))};
        const std::optional<double> db = Number(Trimmed(fields[1]));
        if (!db)
            return Refusal{
                lineNumber,
                QStringLiteral("factor_db %1 is not a number").arg(Quoted(Trimmed(fields[1])))};
        if (!table.m_rows.empty()) {
            const double before = table.m_rows.back().frequencyHz;
            if (*hz == before)
                return Refusal{lineNumber, QStringLiteral("%1 Hz again: line %2 has it already")
                                               .arg(HzText(*hz))
                                               .arg(rowLines.back())};
            if (*hz < before)
                return Refusal{lineNumber,
                               QStringLiteral("%1 Hz is below %2 Hz of line %3: the rows must "
                                              "ascend in frequency")
                                   .arg(HzText(*hz), HzText(before))
                                   .arg(rowLines.back())};
        }
        table.m_rows.push_back({*hz, *db});
        rowLines.push_back(lineNumber);
    }
    if (table.m_rows.size() < 2)
        return Refusal{0, table.m_rows.empty()
                              ? QStringLiteral("holds no row; a table needs at least two")
                              : QStringLiteral("holds one row; a table needs at least two")};
    return table;
}

CorrectionTable::Factor CorrectionTable::factorAt(double frequencyHz) const {
    if (frequencyHz < lowestHz())
        return {Where::Below, 0};
    if (frequencyHz > highestHz())
        return {Where::Above, 0};
    // The first row at or above the frequency.
    const auto above =
        std::lower_bound(m_rows.begin(), m_rows.end(), frequencyHz,
                         [](const Row& row, double hz) { return row.frequencyHz < hz; });
    if (above->frequencyHz == frequencyHz)
        return {Where::Inside, above->factorDb};
    const Row& low = *(above - 1);
    const Row& high = *above;
    const double share =
        m_interpolation == Interpolation::Log
            ? (std::log10(frequencyHz) - std::log10(low.frequencyHz)) /
                  (std::log10(high.frequencyHz) - std::log10(low.frequencyHz))
            : (frequencyHz - low.frequencyHz) / (high.frequencyHz - low.frequencyHz);
    return {Where::Inside, low.factorDb + share * (high.factorDb - low.factorDb)};
}

} // namespace probe
