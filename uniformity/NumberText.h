#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace probe::uniformity {

// Numbers as the recordings and the report write them: the decimal point is always '.', whatever
// the locale.

// A number from a recording's cell: "80000000", "8e7", "-12.25"; surrounding blanks are allowed.
// None when the cell holds anything else; "inf" and "nan" are read, and the caller decides.
std::optional<double> ReadNumber(std::string_view text);

// `decimals` decimals, with "-0.000" written "0.000": "12.346".
std::string FixedText(double value, int decimals);

// The shortest decimal without an exponent that reads back to the same double: "80000000",
// "81608000.5", "0.03".
std::string ShortestText(double value);

// `digits` significant digits, for watts from milliwatts to kilowatts: "0.3981", "9.760",
// "1585" (and every digit above the unit: "12589").
std::string SignificantText(double value, int digits);

// A frequency in MHz with three decimals: "80.000", "1000.000".
std::string MegahertzText(double hz);

} // namespace probe::uniformity
