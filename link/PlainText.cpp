/*
 * Walks UTF-16 text one code point at a time, copying visible characters unchanged and swapping
 * control, format, line-separator and unpaired surrogate ones for hexadecimal escapes.
 */
#include "link/PlainText.h"

namespace probe {

namespace {

bool Invisible(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate: // one half of a pair, without the other
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString Escape(char32_t code) {
    if (code <= 0xff)
        return QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
    if (code <= 0xffff)
        return QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(code, 8, 16, QLatin1Char('0'));
}

} // namespace

QString PlainText(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        if (Invisible(code))
            plain += Escape(code);
        else
            plain += QStringView(text).mid(i, length);
        // The loop adds one more itself, so a pair moves on by two units.
        i += length - 1;
    }
    return plain;
}

} // namespace probe
