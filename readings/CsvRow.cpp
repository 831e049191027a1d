/*
 * Turns a level read into one finished CSV line in UTF-8 and supplies the opening bytes of a file
 * in either profile. CsvRow fills the cells, passing outside text through CsvTextCell, and then
 * quotes each with CsvField, so quoting sees the final text.
 */
#include "readings/CsvRow.h"

#include "link/PlainText.h"
#include "readings/ReadingFields.h"

#include <QStringList>

namespace probe {

QByteArray CsvFileStart(RecordProfile profile) {
    // Each comma in the header becomes a semicolon, so a column name must never hold a comma
    // itself.
    if (profile == RecordProfile::Excel)
        return kByteOrderMark + QByteArray(kCsvHeader).replace(',', ';');
    return kCsvHeader;
}

QByteArray SixColumnFileStart(RecordProfile profile) {
    if (profile == RecordProfile::Excel)
        return kByteOrderMark + QByteArray(kSixColumnCsvHeader).replace(',', ';');
    return kSixColumnCsvHeader;
}

QString CsvField(const QString& text, QChar separator) {
    const bool plain = !text.contains(separator) && !text.contains(QLatin1Char('"')) &&
                       !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    if (plain)
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled too:
    // a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvTextCell(const QString& text) {
    QString cell = PlainText(text);
    // The check needs the escaped text, whose first character is the one written; front() must not
    // be called on an empty string.
    if (!cell.isEmpty() && QStringView(u"=+-@").contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    return cell;
}

QByteArray CsvRow(const LevelRead& read, const CsvFormat& format) {
    const bool excel = format.profile == RecordProfile::Excel;
    const auto number = [excel](QString text) {
        if (excel)
            text.replace(QLatin1Char('.'), QLatin1Char(','));
        return text;
    };
    const bool good = read.status == ReadStatus::Good;
    const Correction& correction = read.correction;
    const ReadContext& context = read.context;
    // The order must match kCsvHeader. An unset value stays an empty cell, since dropping it would
    // shift the later columns.
    const QStringList fields{
        excel ? LocalReadTimeText(read.ended, format.zone) : ReadTimeText(read.ended),
        QStringLiteral("%1").arg(read.address, 2, 10, QLatin1Char('0')),
        CsvTextCell(read.identity),
        good ? number(ShortestReading(read.value)) : QString(),
        kReadingUnit,
        StatusWord(read),
        context.frequencyHz ? number(ShortestDecimal(*context.frequencyHz)) : QString(),
        PolarisationWord(context.polarisation),
        CsvTextCell(PointText(context.point)),
        number(ForwardPowerText(context.forward)),
        good && correction.calibration != Calibration::None
            ? number(ShortestReading(correction.raw))
            : QString(),
        good && correction.calibration == Calibration::Applied
            ? number(ShortestReading(correction.factorDb))
            : QString(),
    };
    QStringList row;
    row.reserve(fields.size());
    // In the Excel profile 12,5 stays unquoted, because only the semicolon separates there.
    for (const QString& field : fields)
        row.append(CsvField(field, format.separator()));
    return row.join(format.separator()).toUtf8() + kCsvLineEnd;
}

} // namespace probe
