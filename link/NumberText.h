#pragma once

#include <QString>

namespace probe {

// A number turned into message text: one leading space when it is not negative (" 3", "-3").
inline QString NumberText(int n) {
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

// The address mask "00": at least two digits with a leading zero ("05", "12", "-5" stays "-5").
inline QString TwoDigitAddress(int a) {
    if (a < 0)
        return QLatin1Char('-') + QString::number(-a).rightJustified(2, QLatin1Char('0'));
    return QString::number(a).rightJustified(2, QLatin1Char('0'));
}

} // namespace probe
