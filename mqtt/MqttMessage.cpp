#include "mqtt/MqttMessage.h"

#include "readings/ReadingFields.h"

#include <cmath>

namespace probe {

namespace {

QString TwoDigits(int address) {
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
}

// A JSON string: quotes, backslashes and control characters escaped, everything else as UTF-8.
void AppendJsonString(QByteArray& out, const QString& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

QByteArray MqttReadingTopic(const QString& prefix, int address) {
    return (prefix + QLatin1Char('/') + TwoDigits(address)).toUtf8();
}

QByteArray MqttStatusTopic(const QString& prefix) {
    return (prefix + QStringLiteral("/status")).toUtf8();
}

QByteArray MqttReadingMessage(const LevelRead& read) {
    QByteArray out;
    out.reserve(160);
    out += "{\"time\": \"";
    out += ReadTimeText(read.ended).toLatin1();
    out += "\", \"address\": \"";
    out += TwoDigits(read.address).toLatin1();
    out += "\", \"identity\": ";
    AppendJsonString(out, read.identity);
    out += ", \"reading\": ";
    if (read.status != ReadStatus::Good) {
        out += "null";
    } else if (std::isfinite(read.value)) {
        out += ShortestReading(read.value).toLatin1();
    } else {
        out += '"';
        out += ShortestReading(read.value).toLatin1();
        out += '"';
    }
    out += ", \"unit\": ";
    AppendJsonString(out, kReadingUnit);
    out += ", \"status\": \"";
    out += StatusWord(read.status).toLatin1();
    out += "\"}";
    return out;
}

} // namespace probe
