/*
 * Reads a probe-sim log into a clock origin and a list of level replies. The first line must give
 * the origin; after it, lines that are not sent level replies are skipped without an error.
 */
#include "SimLogReader.h"

#include <QFile>
#include <QList>

#include <cstdio>
#include <cstring>

namespace probe::scale {

bool ReadSimLog(const QString& path, SimLog& log, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Cleared before parsing, so replies from an earlier log never mix with this one's.
    log = {};
    // "      0.000 --   clock: 0 ms is 5234.567890 s on the steady clock, ..."
    if (std::sscanf(file.readLine().constData(), " 0.000 -- clock: 0 ms is %lf s",
                    &log.originSteadySeconds) != 1) {
        error = QStringLiteral("%1 does not start with probe-sim's clock line").arg(path);
        return false;
    }
    while (!file.atEnd()) {
        // "   1523.106 TX  54 00 00 48 41  |T..HA|  03 level 12.5"
        const QByteArray line = file.readLine();
        // The two characters before " level" are the address, hence the check for at least 2.
        const qsizetype level = line.lastIndexOf(" level");
        if (level < 2 || line.indexOf(" TX ") < 0)
            continue;
        // The words are time, "TX", "54" and then the four value bytes, so at least 7 are needed.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 7 || words[2] != "54")
            continue;
        unsigned char raw[4];
        for (int k = 0; k < 4; ++k)
            raw[k] = static_cast<unsigned char>(words[3 + k].toInt(nullptr, 16));
        // The lowest byte comes first: 00 00 48 41 gives 0x41480000, which is 12.5 as a float.
        const quint32 bits =
            quint32(raw[0]) | quint32(raw[1]) << 8 | quint32(raw[2]) << 16 | quint32(raw[3]) << 24;
        LevelReply reply;
        std::memcpy(&reply.value, &bits, sizeof reply.value);
        reply.address = line.mid(level - 2, 2).toInt();
        reply.ms = words[0].toDouble();
        log.replies.push_back(reply);
    }
    return true;
}

} // namespace probe::scale
