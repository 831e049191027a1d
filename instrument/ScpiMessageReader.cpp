/*
 * Splits a message into units with a single cursor, m_at, that the helpers move forward. next()
 * passes over empty units, then calls readHeader() and readParameters() in that order, since the
 * second starts where the header stopped and leaves the cursor at the next unit. It then resolves
 * the header against m_current, the path remembered from earlier units. The first error sets
 * m_failed, after which next() returns empty steps.
 */
#include "instrument/ScpiMessageReader.h"

namespace probe {

namespace {

bool IsWhiteSpace(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as white space without
    // the cast.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 && u != '\n';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsMnemonicChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Bytes that have no place outside a quoted string: DEL and everything above ASCII.
bool IsInvalid(char c) {
    return static_cast<unsigned char>(c) >= 0x7F;
}

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsWhiteSpace(text[from]))
        ++from;
    while (to > from && IsWhiteSpace(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

ScpiError Error(ScpiCode code, QByteArrayView detail = {}) {
    return MakeScpiError(code, detail);
}

} // namespace

void ScpiMessageReader::skipWhiteSpace() {
    while (!atEnd() && IsWhiteSpace(peek()))
        ++m_at;
}

ScpiStep ScpiMessageReader::next() {
    if (m_failed)
        return {};
    for (;;) {
        skipWhiteSpace();
        if (atEnd())
            return {};
        if (peek() != ';')
            break;
        ++m_at; // an empty unit
    }

    ScpiUnit unit;
    bool absolute = false;
    std::optional<ScpiError> error = readHeader(unit, absolute);
    if (!error)
        error = readParameters(unit);
    if (error) {
        m_failed = true;
        return {{}, error};
    }
    // After "ONE:TWO:THREE", m_current is {ONE, TWO}, so a following "FOUR" becomes ONE:TWO:FOUR.
    // The path holds at least one node once readHeader() succeeds, which makes end() - 1 valid.
    if (!unit.common) {
        if (!absolute)
            unit.path.insert(unit.path.begin(), m_current.begin(), m_current.end());
        m_current.assign(unit.path.begin(), unit.path.end() - 1);
    }
    return {std::move(unit), {}};
}

std::optional<ScpiError> ScpiMessageReader::readHeader(ScpiUnit& unit, bool& absolute) {
    // next() has stopped on a byte that exists, so peek() needs no atEnd() test here.
    if (peek() == '*') {
        unit.common = true;
        absolute = true;
        ++m_at;
        if (atEnd() || !IsLetter(peek()))
            return atEnd() || !IsInvalid(peek()) ? Error(ScpiCode::SyntaxError)
                                                 : Error(ScpiCode::InvalidCharacter);
        QByteArray node = "*";
        while (!atEnd() && IsLetter(peek()))
            node += peek(), ++m_at;
        unit.path.push_back(node.toUpper());
    } else {
        if (peek() == ':') {
            absolute = true;
            ++m_at;
        }
        for (;;) {
            // Checked again after each colon, so "FETC:" and "FETC::STAT" are syntax errors.
            if (atEnd() || !IsLetter(peek()))
                return atEnd() || !IsInvalid(peek()) ? Error(ScpiCode::SyntaxError)
                                                     : Error(ScpiCode::InvalidCharacter);
            QByteArray node;
            while (!atEnd() && IsMnemonicChar(peek()))
                node += peek(), ++m_at;
            unit.path.push_back(node.toUpper());
            if (atEnd() || peek() != ':')
                break;
            ++m_at;
        }
    }
    if (!atEnd() && peek() == '?') {
        unit.query = true;
        ++m_at;
    }
    // The delimiter is left unread for readParameters(). "FETC?(@2)" fails here because no space
    // follows the "?".
    if (atEnd() || peek() == ';' || IsWhiteSpace(peek()))
        return {};
    return IsInvalid(peek()) ? Error(ScpiCode::InvalidCharacter)
                             : Error(ScpiCode::HeaderSeparatorError);
}

std::optional<ScpiError> ScpiMessageReader::readParameters(ScpiUnit& unit) {
    skipWhiteSpace();
    if (atEnd() || peek() == ';') {
        if (!atEnd())
            ++m_at;
        return {};
    }
    // Split at the commas outside parentheses and quotes, up to the ";" outside them.
    int depth = 0;
    char quote = 0;
    qsizetype start = m_at;
    for (;; ++m_at) {
        const bool end = atEnd();
        // The end of the message acts as a ";", so the last parameter is stored by the same branch
        // as the others.
        const char c = end ? ';' : peek();
        // Commas, semicolons, parentheses and bytes from 0x7F up are plain content inside a
        // string. A doubled quote closes it and the next byte reopens it, so no split can fall
        // between.
        if (quote) {
            if (end)
                return Error(ScpiCode::SyntaxError, "string without its closing quote");
            // A doubled quote stands for one; it cannot close the string.
            if (c == quote)
                quote = 0;
            continue;
        }
        if (IsInvalid(c))
            return Error(ScpiCode::InvalidCharacter);
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                return Error(ScpiCode::SyntaxError, "unbalanced parentheses");
        } else if ((c == ',' || c == ';') && depth == 0) {
            const QByteArrayView parameter = Trimmed(m_text.sliced(start, m_at - start));
            // Catches "1,,2" and a trailing comma as in "1,"; a unit with no parameters at all
            // returned earlier.
            if (parameter.isEmpty())
                return Error(ScpiCode::SyntaxError, "empty parameter");
            unit.parameters.push_back(parameter.toByteArray());
            start = m_at + 1;
            if (c == ';') {
                // Steps over a real ";" only; at the end there is no byte to consume.
                if (!end)
                    ++m_at;
                return {};
            }
        } else if (end) {
            return Error(ScpiCode::SyntaxError, "unbalanced parentheses");
        }
    }
}

} // namespace probe
