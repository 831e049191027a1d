#pragma once

#include <QString>

namespace probe {

// A reading as the panels show it: the number with three decimals and at least one digit before
// the point ("##0.000"), always with "." whatever the locale, two spaces, then the unit trimmed.
// A value that is not a finite number shows as "NaN", "Inf" or "-Inf".
QString ReadingText(float value, const QString& unit);

// A frequency in the largest unit it reaches, "." whatever the locale: "200 MHz", "1.5 GHz",
// "87.494822 MHz", "9 kHz", "50 Hz".
QString FrequencyText(double hz);

// Removes the spaces around a fixed-length text, and nothing else.
QString TrimSpaces(const QString& text);

} // namespace probe
