#include "readings/CsvRow.h"

#include "link/PlainText.h"
#include "readings/ReadingFields.h"

#include <QStringList>

namespace probe {

QByteArray CsvFileStart(RecordProfile profile) {
    if (profile == RecordProfile::Excel)
        return kByteOrderMark + QByteArray(kCsvHeader).replace(',', ';');
    return kCsvHeader;
}

QString CsvField(const QString& text, QChar separator) {
    const bool plain = !text.contains(separator) && !text.contains(QLatin1Char('"')) &&
                       !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvTextCell(const QString& text) {
    QString cell = PlainText(text);
    if (!cell.isEmpty() && QStringView(u"=+-@").contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    return cell;
}

QByteArray CsvRow(const LevelRead& read, const CsvFormat& format) {
    const bool excel = format.profile == RecordProfile::Excel;
    QString reading = read.status == ReadStatus::Good ? ShortestReading(read.value) : QString();
    if (excel)
        reading.replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList fields{
        excel ? LocalReadTimeText(read.ended, format.zone) : ReadTimeText(read.ended),
        QStringLiteral("%1").arg(read.address, 2, 10, QLatin1Char('0')),
        CsvTextCell(read.identity),
        reading,
        kReadingUnit,
        StatusWord(read.status),
    };
    QStringList row;
    row.reserve(fields.size());
    for (const QString& field : fields)
        row.append(CsvField(field, format.separator()));
    return row.join(format.separator()).toUtf8() + kCsvLineEnd;
}

} // namespace probe
