#include "instrument/ScpiParameters.h"

#include <charconv>
#include <cmath>

namespace probe {

std::optional<double> DecimalNumber(QByteArrayView text) {
    if (text.startsWith('+'))
        text = text.sliced(1);
    if (text.isEmpty() || text.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> BooleanValue(QByteArrayView text) {
    const QByteArray upper = text.toByteArray().toUpper();
    if (upper == "ON" || upper == "1")
        return true;
    if (upper == "OFF" || upper == "0")
        return false;
    return std::nullopt;
}

} // namespace probe
