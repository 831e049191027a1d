/*
 * Builds an alarm change's topic and JSON payload as text, where a piece of the payload often
 * closes the quote its predecessor left open, so none can be moved alone.
 */
#include "mqtt/MqttAlarm.h"

#include "readings/ReadingFields.h"

#include <QLocale>

#include <cmath>

namespace probe {

namespace {

QByteArray JsonNumber(double v) {
    // JSON has no infinity or NaN, so these go out as quoted words.
    if (std::isfinite(v))
        return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
    return '"' + ShortestReading(static_cast<float>(v)).toLatin1() + '"';
}

QByteArray JsonNumber(const std::optional<double>& v) {
    return v ? JsonNumber(*v) : QByteArray("null");
}

const char* JsonBool(bool b) {
    return b ? "true" : "false";
}

} // namespace

QByteArray MqttAlarmTopic(const QString& prefix, int address) {
    return (prefix + QStringLiteral("/%1/alarm").arg(address, 2, 10, QLatin1Char('0'))).toUtf8();
}

QByteArray MqttAlarmMessage(const AlarmChange& c) {
    QByteArray out;
    out.reserve(200);
    out += "{\"time\": \"" + ReadTimeText(c.at).toLatin1();
    out += "\", \"address\": \"" + QByteArray::number(c.address).rightJustified(2, '0');
    // The words go in unescaped, so they must hold no quote or backslash.
    out += "\", \"state\": \"" + AlarmStateWord(c.state).toLatin1();
    out += "\", \"from\": \"" + AlarmStateWord(c.from).toLatin1();
    out += "\", \"value\": " + JsonNumber(c.value);
    out += ", \"limit\": " + JsonNumber(c.limit);
    out += ", \"lower\": " + JsonNumber(c.lower);
    out += ", \"average_s\": " + JsonNumber(c.averageSeconds);
    // Added separately, since + cannot join two char pointers.
    out += ", \"stale\": ";
    out += JsonBool(c.stale);
    out += ", \"acknowledged\": ";
    out += JsonBool(c.acknowledged);
    out += '}';
    return out;
}

} // namespace probe
