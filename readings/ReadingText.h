#pragma once

#include <QString>

namespace probe {

// A reading as the panels show it: the number with three decimals and at least one digit before
// the point ("##0.000"), always with "." whatever the locale, two spaces, then the unit trimmed.
// A value that is not a finite number shows as "NaN", "Inf" or "-Inf".
QString ReadingText(float value, const QString& unit);

// Removes the spaces around a fixed-length text, and nothing else.
QString TrimSpaces(const QString& text);

} // namespace probe
