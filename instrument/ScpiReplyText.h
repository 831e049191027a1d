#pragma once

#include <QByteArray>
#include <QString>

namespace probe {

// How the instrument writes the parts of its replies. Locale plays no part: a reply reads the same
// whatever language the console runs in.

// The value that stands for a missing reading, IEEE 488.2's "not a number".
inline constexpr char kNotANumber[] = "9.91E37";

// A reading as <NR3>: the shortest text that reads back to the same single-precision number
// ("1.25E+01", "-2.5E-01", "0E+00"); 9.91E37 for a value that is not a number, 9.9E37 and
// -9.9E37 for the infinities, as SCPI writes them.
QByteArray ReadingNr3(float value);

// A number of the test context (a frequency in Hz, a power in dBm) as <NR3>: the shortest text
// that reads back to the same double ("2E+08", "8.7494822E+07", "-3.5E+00").
QByteArray NumberNr3(double value);

// Seconds with three decimals ("0.125", "3600.000"); a negative time (the clock went back) is 0.
QByteArray SecondsNr2(double seconds);

// Text from outside as a quoted string: '"' doubled, and every byte that is not printable ASCII
// (control bytes, line ends, anything above ASCII in UTF-8) written as \xNN, the backslash as
// \\, so that it can never end or split the reply line.
QByteArray QuotedString(const QString& text);

// One field of *IDN?: printable ASCII without commas or semicolons (each other byte becomes "_"),
// "0" when empty.
QByteArray IdentityField(const QString& text);

} // namespace probe
