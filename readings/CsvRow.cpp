#include "readings/CsvRow.h"

#include "link/PlainText.h"
#include "readings/ReadingFields.h"

#include <QStringList>

namespace probe {

QString CsvField(const QString& text) {
    const bool plain = !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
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

QByteArray CsvRow(const LevelRead& read) {
    const bool good = read.status == ReadStatus::Good;
    const Correction& correction = read.correction;
    const ReadContext& context = read.context;
    const QStringList fields{
        ReadTimeText(read.ended),
        QStringLiteral("%1").arg(read.address, 2, 10, QLatin1Char('0')),
        CsvTextCell(read.identity),
        good ? ShortestReading(read.value) : QString(),
        kReadingUnit,
        StatusWord(read),
        context.frequencyHz ? ShortestDecimal(*context.frequencyHz) : QString(),
        PolarisationWord(context.polarisation),
        CsvTextCell(PointText(context.point)),
        ForwardPowerText(context.forward),
        good && correction.calibration != Calibration::None ? ShortestReading(correction.raw)
                                                            : QString(),
        good && correction.calibration == Calibration::Applied
            ? ShortestReading(correction.factorDb)
            : QString(),
    };
    QStringList row;
    row.reserve(fields.size());
    for (const QString& field : fields)
        row.append(CsvField(field));
    return row.join(QLatin1Char(',')).toUtf8() + kCsvLineEnd;
}

} // namespace probe
