#pragma once

// A recording read back row by row, in either profile: the default (",", ".", UTC times) or the
// Excel profile (a byte-order mark, ";", decimal commas, local times).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace probe::test {

struct RecordedRow {
    QString time; // as written
    int address = 0;
    QString identity;
    QString reading; // with a decimal point, whichever the profile wrote
    QString unit;
    QString status;
    // frequency_hz, polarisation, point, forward_dbm, raw_reading, factor_db, as written
    QStringList context;
};

struct Recording {
    bool excel = false; // it starts with the byte-order mark and its fields are split by ';'
    bool whole = false; // every line, the last included, ends in CRLF
    QByteArray header;  // without the byte-order mark
    std::vector<RecordedRow> rows;
    QString trouble; // a line that is not a row of twelve fields
};

inline Recording ParseRecording(QByteArray bytes) {
    Recording recording;
    recording.excel = bytes.startsWith("\xEF\xBB\xBF");
    if (recording.excel)
        bytes.remove(0, 3);
    const char separator = recording.excel ? ';' : ',';
    recording.whole = bytes.endsWith("\r\n");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r')) {
            recording.trouble = QStringLiteral("line %1 is cut short: ").arg(i + 1) + line;
            return recording;
        }
        line.chop(1);
        if (i == 0) {
            recording.header = line;
            continue;
        }
        const QList<QByteArray> fields = line.split(separator);
        if (fields.size() != 12) {
            recording.trouble = QStringLiteral("line %1 is no row: ").arg(i + 1) + line;
            return recording;
        }
        QString reading = QString::fromUtf8(fields[3]);
        if (recording.excel)
            reading.replace(QLatin1Char(','), QLatin1Char('.'));
        recording.rows.push_back(
            {QString::fromUtf8(fields[0]), fields[1].toInt(), QString::fromUtf8(fields[2]), reading,
             QString::fromUtf8(fields[4]), QString::fromUtf8(fields[5]),
             QString::fromUtf8(fields.mid(6).join(separator)).split(QLatin1Char(separator))});
    }
    return recording;
}

inline Recording ReadRecording(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Recording recording;
        recording.trouble = QStringLiteral("cannot open ") + path;
        return recording;
    }
    return ParseRecording(file.readAll());
}

// The rows of one address.
inline std::vector<RecordedRow> RowsOf(const Recording& recording, int address) {
    std::vector<RecordedRow> rows;
    for (const RecordedRow& row : recording.rows)
        if (row.address == address)
            rows.push_back(row);
    return rows;
}

} // namespace probe::test
