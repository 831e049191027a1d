/*
 * Builds a number digit by digit, giving none at the first character or size that does not fit.
 */
#include "values/WholeNumber.h"

namespace probe {

std::optional<long long> ReadWholeNumber(QStringView text, long long most) {
    if (text.isEmpty() || most < 0)
        return std::nullopt;
    long long value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // With a limit of 65535, "65536" fails on its last digit: 65530 > 65535 - 6.
        const int digit = c.unicode() - '0';
        // Past `most` is told before the value could overflow.
        if (value > most / 10 || value * 10 > most - digit)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace probe
