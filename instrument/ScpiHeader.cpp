/*
 * Matches a sent header against a command's pattern: the constructor cuts the pattern into nodes
 * once, and matches() walks path and nodes together, comparing with MnemonicMatches.
 */
#include "instrument/ScpiHeader.h"

namespace probe {

bool MnemonicMatches(QByteArrayView sent, QByteArrayView longForm) {
    QByteArray shortForm;
    // Only a to z are dropped, so digits and a star stay: "*IDN" is its own short form.
    for (const char c : longForm)
        if (!(c >= 'a' && c <= 'z'))
            shortForm += c;
    const QByteArray upper = sent.toByteArray().toUpper();
    return upper == shortForm || upper == longForm.toByteArray().toUpper();
}

ScpiHeaderPattern::ScpiHeaderPattern(QByteArrayView pattern) {
    qsizetype at = 0;
    while (at < pattern.size()) {
        // A bracket pair holds one node, since the flag goes to just the node read next.
        const bool optional = pattern[at] == '[';
        if (optional)
            ++at;
        if (pattern[at] == ':')
            ++at;
        qsizetype end = at;
        while (end < pattern.size() && pattern[end] != ':' && pattern[end] != '[' &&
               pattern[end] != ']')
            ++end;
        m_nodes.push_back({pattern.sliced(at, end - at).toByteArray(), optional});
        at = end;
        if (at < pattern.size() && pattern[at] == ']')
            ++at;
    }
}

bool ScpiHeaderPattern::matches(const std::vector<QByteArray>& path) const {
    return matchesFrom(path, 0, 0);
}

bool ScpiHeaderPattern::matchesFrom(const std::vector<QByteArray>& path, std::size_t i,
                                    std::size_t j) const {
    if (j == m_nodes.size())
        return i == path.size();
    // Leaving the node out is tried first, then taking it: {"SYST", "ERR"} matches
    // "SYSTem:ERRor[:NEXT]" with NEXT skipped at i = 2.
    if (m_nodes[j].optional && matchesFrom(path, i, j + 1))
        return true;
    return i < path.size() && MnemonicMatches(path[i], m_nodes[j].longForm) &&
           matchesFrom(path, i + 1, j + 1);
}

} // namespace probe
