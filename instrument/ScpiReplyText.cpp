/*
 * Formats numbers and text for reply lines. The numbers go through std::to_chars, which ignores
 * the locale, and the text goes byte by byte through its UTF-8 form, so what comes out is
 * printable ASCII.
 */
#include "instrument/ScpiReplyText.h"

#include <charconv>
#include <cmath>

namespace probe {

QByteArray ReadingNr3(float value) {
    if (std::isnan(value))
        return kNotANumber;
    if (std::isinf(value))
        return value > 0 ? "9.9E37" : "-9.9E37";
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    // to_chars writes no terminating zero, hence the length from end, and a small "e", hence
    // toUpper().
    return QByteArray(text, static_cast<qsizetype>(end - text)).toUpper();
}

QByteArray NumberNr3(double value) {
    char text[40];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    return QByteArray(text, static_cast<qsizetype>(end - text)).toUpper();
}

QByteArray SecondsNr2(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 too.
    if (!(seconds > 0))
        seconds = 0;
    char text[48];
    const auto end =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
    return QByteArray(text, static_cast<qsizetype>(end - text));
}

QByteArray QuotedString(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray quoted = "\"";
    for (const char c : text.toUtf8()) {
        // char may be signed: without the cast a byte such as 0xC3 could be negative and index
        // outside kHex.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') {
            quoted += "\"\"";
        } else if (c == '\\') {
            // Doubled so that a backslash in the text cannot be taken for the start of a \xNN
            // escape.
            quoted += "\\\\";
        } else if (u < 0x20 || u >= 0x7F) {
            quoted += "\\x";
            quoted += kHex[u >> 4];
            quoted += kHex[u & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

QByteArray IdentityField(const QString& text) {
    QByteArray field;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        // Works on bytes, so a two-byte UTF-8 character becomes "__"; spaces stay here, and
        // trimmed() then takes them off the ends.
        field += (u <= 0x20 && c != ' ') || u >= 0x7F || c == ',' || c == ';' ? '_' : c;
    }
    field = field.trimmed();
    return field.isEmpty() ? QByteArray("0") : field;
}

} // namespace probe
