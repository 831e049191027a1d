#pragma once

// A recording read back, row by row, and checked against what probe-sim sent.
#include "sim/Simulator.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace probe::test {

struct RecordedRow {
    QString time;
    int address = 0;
    QString identity;
    QString reading;
    QString unit;
    QString status;
    // frequency_hz, polarisation, point, forward_dbm, raw_reading, factor_db
    QStringList context;
};

struct Recording {
    bool whole = false; // every line, the last included, ends in CRLF
    QByteArray header;
    std::vector<RecordedRow> rows;
    QString trouble; // a line that is not a row of twelve fields
};

inline Recording ReadRecording(const QString& path) {
    Recording recording;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        recording.trouble = QStringLiteral("cannot open ") + path;
        return recording;
    }
    const QByteArray bytes = file.readAll();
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
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() != 12) {
            recording.trouble = QStringLiteral("line %1 is no row: ").arg(i + 1) + line;
            return recording;
        }
        recording.rows.push_back({QString::fromUtf8(fields[0]), fields[1].toInt(),
                                  QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3]),
                                  QString::fromUtf8(fields[4]), QString::fromUtf8(fields[5]),
                                  QString::fromUtf8(fields.mid(6).join(',')).split(',')});
    }
    return recording;
}

// The rows of one address.
inline std::vector<RecordedRow> RowsOf(const Recording& recording, int address) {
    std::vector<RecordedRow> rows;
    for (const RecordedRow& row : recording.rows)
        if (row.address == address)
            rows.push_back(row);
    return rows;
}

// The values probe-sim sent to one address, in order.
inline std::vector<float> SentTo(const probesim::Simulator& sim, int address) {
    std::vector<float> values;
    for (const probesim::LevelSent& sent : sim.ledger())
        if (sent.address == address && sent.intact())
            values.push_back(sent.value);
    return values;
}

// The good rows of an address carry exactly the values sent to it, in order: all of them, or all
// but the last when the console was killed between a reply and its row.
inline void ExpectGoodRowsMatch(const std::vector<RecordedRow>& rows,
                                const std::vector<float>& sent, const QString& identity,
                                bool killed) {
    std::vector<float> recorded;
    for (const RecordedRow& row : rows) {
        if (row.status != QLatin1String("good"))
            continue;
        EXPECT_EQ(row.identity, identity);
        EXPECT_EQ(row.unit, "V/m");
        bool ok = false;
        recorded.push_back(row.reading.toFloat(&ok));
        EXPECT_TRUE(ok) << row.reading.toStdString();
    }
    ASSERT_LE(recorded.size(), sent.size());
    EXPECT_GE(recorded.size() + (killed ? 1 : 0), sent.size());
    EXPECT_EQ(recorded, std::vector<float>(sent.begin(), sent.begin() + recorded.size()));
}

} // namespace probe::test
