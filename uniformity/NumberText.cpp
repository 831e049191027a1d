/*
 * Converts between text and double. The significant-digit and MHz forms only choose the decimals
 * or the scale, and leave rounding and the sign of zero to FixedText.
 */
#include "uniformity/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace probe::uniformity {

std::optional<double> ReadNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars refuses a leading plus sign, so it goes first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed: "80 MHz" stops at the blank and gives none, as does an
    // overflow such as "8e400".
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::string FixedText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string written = text;
    // Tested after rounding: -0.0004 with three decimals loses its sign, -0.001 keeps it.
    if (written.front() == '-' && written.find_first_not_of("-0.") == std::string::npos)
        written.erase(0, 1);
    return written;
}

std::string ShortestText(double value) {
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc())
        return FixedText(value, 6);
    return std::string(text, end);
}

std::string SignificantText(double value, int digits) {
    // Zero has no logarithm to take the magnitude from.
    if (value == 0 || !std::isfinite(value))
        return FixedText(value, digits - 1);
    // The decimals that leave `digits` significant ones, none below the unit: 1585, 9.760.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
    // With four digits, 0.3981 has magnitude -1 and gets 4 decimals; 12589 has magnitude 4 and is
    // held at 0.
    return FixedText(value, std::max(0, digits - 1 - magnitude));
}

std::string MegahertzText(double hz) {
    return FixedText(hz / 1e6, 3);
}

} // namespace probe::uniformity
