#include "CsvRow.h"

#include "ReadingFields.h"

#include <QStringList>

namespace probe {

namespace {

QString CsvField(const QString& text) {
    const bool plain = !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
                       !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray CsvRow(const LevelRead& read) {
    const QStringList fields{
        ReadTimeText(read.ended),
        QStringLiteral("%1").arg(read.address, 2, 10, QLatin1Char('0')),
        read.identity,
        read.status == ReadStatus::Good ? ShortestReading(read.value) : QString(),
        kReadingUnit,
        StatusWord(read.status),
    };
    QStringList row;
    row.reserve(fields.size());
    for (const QString& field : fields)
        row.append(CsvField(field));
    return row.join(QLatin1Char(',')).toUtf8() + kCsvLineEnd;
}

} // namespace probe
