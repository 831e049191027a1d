/*
 * Turns one read into the topic and JSON payload the broker gets. MqttReadingMessage writes the
 * fixed fields in order, and AppendContext then adds the optional ones before the closing brace.
 * The identity goes through AppendJsonString and the reading through AppendReading, so the JSON
 * stays valid for odd identities and non-finite values.
 */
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
        // Where char is signed, the UTF-8 bytes of a letter such as é (C3 A9) are negative and
        // would pass for control characters below 0x20; as unsigned they are copied unchanged.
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

// A reading's number: the shortest that reads back, or the string "NaN", "Inf" or "-Inf".
void AppendReading(QByteArray& out, float value) {
    if (std::isfinite(value)) {
        out += ShortestReading(value).toLatin1();
    } else {
        // JSON has no literal for these, so they are quoted.
        out += '"';
        out += ShortestReading(value).toLatin1();
        out += '"';
    }
}

// The test context and the correction, each field only where it is set: without them the
// message is what it always was.
void AppendContext(QByteArray& out, const LevelRead& read) {
    // Each field starts with its own comma, so this must run after at least one field is written.
    const ReadContext& context = read.context;
    if (context.frequencyHz) {
        out += ", \"frequency_hz\": ";
        out += ShortestDecimal(*context.frequencyHz).toLatin1();
    }
    if (context.polarisation != Polarisation::NotSet) {
        out += ", \"polarisation\": ";
        AppendJsonString(out, PolarisationWord(context.polarisation));
    }
    if (const QString point = PointText(context.point); !point.isEmpty()) {
        out += ", \"point\": ";
        AppendJsonString(out, point);
    }
    switch (context.forward.kind) {
    case ForwardPower::Kind::NotSet:
        break;
    case ForwardPower::Kind::Measured:
        out += ", \"forward_dbm\": ";
        out += ShortestDecimal(context.forward.dbm).toLatin1();
        break;
    case ForwardPower::Kind::Saturated:
        out += ", \"forward_dbm\": \"SAT\"";
        break;
    }
    // Only a good read with a calibration goes further; raw_reading then appears whether or not
    // the factor applied, so a subscriber can tell an uncorrected value by the missing factor_db.
    if (read.status != ReadStatus::Good || read.correction.calibration == Calibration::None)
        return;
    out += ", \"raw_reading\": ";
    AppendReading(out, read.correction.raw);
    if (read.correction.calibration == Calibration::Applied) {
        out += ", \"factor_db\": ";
        AppendReading(out, read.correction.factorDb);
    }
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
    // A null marks a read that is not good, distinct from the string "NaN", which a good read can
    // carry.
    if (read.status != ReadStatus::Good)
        out += "null";
    else
        AppendReading(out, read.value);
    out += ", \"unit\": ";
    AppendJsonString(out, kReadingUnit);
    out += ", \"status\": \"";
    // Goes in unescaped, so the word must hold no quote or backslash.
    out += StatusWord(read).toLatin1();
    out += '"';
    AppendContext(out, read);
    out += '}';
    return out;
}

} // namespace probe
