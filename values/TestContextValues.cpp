/*
 * Checks typed frequencies, powers and point labels and says why one is refused. Both number
 * parsers go through NumberWithUnit, which separates the number from its unit and scales it to Hz
 * or dBm; only then do they apply their own range. A failure from the first step is passed on
 * unchanged, so the caller can tell a bad number, a foreign unit and a value out of range apart.
 */
#include "values/TestContextValues.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace probe {

namespace {

struct Unit {
    const char* name; // upper case
    double size;
};

constexpr Unit kFrequencyUnits[] = {{"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
constexpr Unit kPowerUnits[] = {{"DBM", 1}};

// A decimal number ("1.5", "+2", "-.5", "1E-3"), then a unit of `units` or none, blanks around
// and between.
template <std::size_t N>
ContextValue NumberWithUnit(QStringView text, const Unit (&units)[N], const QString& what) {
    const QByteArray bytes = text.trimmed().toLatin1();
    qsizetype numberEnd = 0;
    // Takes the longest run of characters a number may hold and leaves its grammar to from_chars.
    // "200 MHz" stops at the blank with "200".
    while (numberEnd < bytes.size() && QByteArrayView("+-.0123456789eE").contains(bytes[numberEnd]))
        ++numberEnd;
    // An exponent's E must not swallow a unit that starts with it: none here does.
    QByteArrayView number(bytes.constData(), numberEnd);
    // std::from_chars does not accept a leading plus sign.
    if (number.startsWith('+'))
        number = number.sliced(1);
    double value = 0;
    const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must be used up to its end: "1-2" stops at the minus and is refused. One too
    // large for a double, such as "1e999", is reported through error.
    if (number.isEmpty() || error != std::errc() || stop != number.data() + number.size() ||
        !std::isfinite(value))
        return {std::nullopt, ValueTrouble::NotANumber,
                QStringLiteral("\"%1\" is not %2").arg(text.toString(), what)};
    // Upper case to match the tables: "9 kHz" leaves "KHZ", which gives 9 * 1e3 = 9000.
    const QByteArray unit = bytes.sliced(numberEnd).trimmed().toUpper();
    const bool letters =
        std::all_of(unit.begin(), unit.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!letters) // "1,5 GHz": a decimal comma, not a unit
        return {std::nullopt, ValueTrouble::NotANumber,
                QStringLiteral("\"%1\" is not %2").arg(text.toString(), what)};
    // A bare number is already in the base unit, Hz or dBm.
    if (unit.isEmpty())
        return {value, ValueTrouble::None, {}};
    for (const Unit& u : units)
        if (unit == u.name)
            return {value * u.size, ValueTrouble::None, {}};
    return {std::nullopt, ValueTrouble::BadUnit,
            QStringLiteral("\"%1\" is not %2").arg(text.toString(), what)};
}

} // namespace

ContextValue ParseFrequency(QStringView text) {
    const QString what = QStringLiteral("a frequency such as 200 MHz");
    ContextValue hz = NumberWithUnit(text, kFrequencyUnits, what);
    // The range is checked after scaling, so "1000 GHz" is just taken and "1001 GHz" is not. A
    // value already refused skips this and keeps its first reason.
    if (hz.value && (*hz.value <= 0 || *hz.value > kHighestFrequencyHz))
        return {std::nullopt, ValueTrouble::OutOfRange,
                QStringLiteral("%1 is not a frequency above 0 Hz and at most 1 THz")
                    .arg(text.trimmed().toString())};
    return hz;
}

ContextValue ParseForwardDbm(QStringView text) {
    const QString what = QStringLiteral("a power in dBm such as 30.5");
    ContextValue dbm = NumberWithUnit(text, kPowerUnits, what);
    if (dbm.value && (*dbm.value < kLowestForwardDbm || *dbm.value > kHighestForwardDbm))
        return {std::nullopt, ValueTrouble::OutOfRange,
                QStringLiteral("%1 is not a power from -200 to 200 dBm")
                    .arg(text.trimmed().toString())};
    return dbm;
}

QString PointLabelTrouble(QStringView text) {
    if (text.size() > kLongestPointLabel)
        return QStringLiteral("a point's label has at most %1 characters").arg(kLongestPointLabel);
    // A space (0x20) is allowed, while tabs, line ends and DEL (0x7F) are not. An empty text
    // passes.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return QStringLiteral("a point's label holds printable ASCII characters only");
    return {};
}

} // namespace probe
