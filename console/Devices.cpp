/*
 * Fits text to a fixed length: at 5, "mA" gains three spaces.
 */
#include "console/Devices.h"

namespace probe {

QByteArray FixedText(const QByteArray& text, qsizetype length) {
    return text.left(length).leftJustified(length, ' ');
}

} // namespace probe
