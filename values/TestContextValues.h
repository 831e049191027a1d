#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace probe {

// The values of a test context as an operator types them in the window or a test executive sends
// them over SCPI, checked the same way for both.

// Why a value is not taken.
enum class ValueTrouble {
    None,
    NotANumber, // not a decimal number ("two", "1,5")
    BadUnit,    // a number with a unit that is not this value's ("200 MV")
    OutOfRange, // a number outside the value's range
};

struct ContextValue {
    std::optional<double> value; // none when not taken
    ValueTrouble trouble = ValueTrouble::None;
    QString why; // in the operator's words, when not taken
};

// The frequencies a test may be at: above 0 Hz, at most 1 THz.
inline constexpr double kHighestFrequencyHz = 1e12;
// The forward powers: -200 to +200 dBm.
inline constexpr double kLowestForwardDbm = -200;
inline constexpr double kHighestForwardDbm = 200;
// A point's label: up to this many printable ASCII characters.
inline constexpr qsizetype kLongestPointLabel = 16;

// A frequency in Hz from "200000000", "2e8", "200 MHz", "200MHZ", "1.5 GHz", "9 kHz" (the unit
// Hz, kHz, MHz or GHz in any case, after the number or a blank; Hz without one).
ContextValue ParseFrequency(QStringView text);

// A forward power in dBm from "30.5", "-3", "+10 dBm" (the unit dBm in any case, or none).
ContextValue ParseForwardDbm(QStringView text);

// Why a text cannot be a point's label (longer than kLongestPointLabel, or a character that is
// not printable ASCII); empty when it can. An empty label means no point.
QString PointLabelTrouble(QStringView text);

} // namespace probe
