/*
 * Turns a channel list into addresses in three passes over one cursor's findings. The text is
 * first read into spans, then the spans are checked for range and total count, and only then are
 * they counted out, so memory is bounded before it is taken. Because the whole syntax comes first,
 * "(@100,)" is a syntax error and not an address out of range.
 */
#include "instrument/ChannelList.h"

#include <algorithm>
#include <cstdlib>

namespace probe {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// space. LF is left out, so a line break inside a list is a syntax error.
bool IsListSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 && u != '\n';
}

// A cursor over the list's text.
class ListText {
  public:
    explicit ListText(QByteArrayView text) : m_text(text) {}
    void skipSpace() {
        while (m_at < m_text.size() && IsListSpace(m_text[m_at]))
            ++m_at;
    }
    bool take(char c) {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // A whole number of up to nine digits; larger ones read as kHighestAddress + 1, which is
    // out of range whatever it was.
    bool number(int& value) {
        skipSpace();
        const qsizetype from = m_at;
        long long n = 0;
        // Digits stop being added once n passes 99, so n stays below 1000 and no length overflows;
        // they are still consumed. "12345" goes 1, 12, 123, stays there and comes out as 100.
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            if (n <= kHighestAddress)
                n = n * 10 + (m_text[m_at] - '0');
            ++m_at;
        }
        value = static_cast<int>(std::min<long long>(n, kHighestAddress + 1));
        return m_at > from;
    }
    bool atEnd() {
        skipSpace();
        return m_at >= m_text.size();
    }

  private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

ScpiError ListSyntaxError() {
    return MakeScpiError(ScpiCode::SyntaxError, "channel list");
}

} // namespace

// Stricter than the parser, which also takes space before "(" or "@".
bool LooksLikeChannelList(QByteArrayView text) {
    return text.startsWith("(@");
}

std::variant<std::vector<int>, ScpiError> ParseChannelList(QByteArrayView text) {
    ListText list(text);
    if (!list.take('(') || !list.take('@'))
        return ListSyntaxError();
    struct Span {
        int from, to;
    };
    std::vector<Span> spans;
    do {
        Span span{};
        if (!list.number(span.from))
            return ListSyntaxError();
        span.to = span.from;
        // Without a ":" the span keeps both ends equal, a range of one.
        if (list.take(':') && !list.number(span.to))
            return ListSyntaxError();
        spans.push_back(span);
    } while (list.take(','));
    if (!list.take(')') || !list.atEnd())
        return ListSyntaxError();

    long long count = 0;
    for (const Span& s : spans) {
        for (const int a : {s.from, s.to})
            if (a > kHighestAddress)
                return MakeScpiError(ScpiCode::DataOutOfRange,
                                     "address above " + QByteArray::number(kHighestAddress));
        // Counts both ends, whichever way the range runs: 7:5 adds |5 - 7| + 1 = 3.
        count += std::abs(s.to - s.from) + 1;
    }
    if (count > kMostChannels)
        return MakeScpiError(ScpiCode::TooMuchData,
                             "more than " + QByteArray::number(kMostChannels) + " addresses");
    std::vector<int> addresses;
    addresses.reserve(static_cast<std::size_t>(count));
    for (const Span& s : spans) {
        const int step = s.to >= s.from ? 1 : -1;
        // The end is tested after the push, so 5:5 still gives one address and 7:5 gives 7, 6, 5.
        for (int a = s.from;; a += step) {
            addresses.push_back(a);
            if (a == s.to)
                break;
        }
    }
    return addresses;
}

} // namespace probe
