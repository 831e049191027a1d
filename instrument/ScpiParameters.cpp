/*
 * Turns one parameter's text into a number, a string or a boolean, each function judging the whole
 * text and giving none instead of a partial value.
 */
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
    // from_chars stops at the first character it cannot use, so "200 MV" is refused by the end
    // check; it also reads "inf" and "nan", which isfinite refuses.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QByteArray> StringValue(QByteArrayView text) {
    if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') ||
        text.back() != text.front())
        return std::nullopt;
    const char quote = text.front();
    QByteArray inside;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == quote) {
            // A quote inside must have its pair before the closing quote: 'it''s' gives it's,
            // while 'a'' gives none because the pair would be the closing quote itself.
            if (i + 2 >= text.size() || text[i + 1] != quote)
                return std::nullopt; // a quote that ends the string before its end
            ++i;
        }
        inside += text[i];
    }
    return inside;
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
