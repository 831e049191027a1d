#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace probe {

// Whether a mnemonic as sent (in any case) names `longForm` in its short form (the long form's
// capitals and digits: "FETC" for "FETCh") or its long form, nothing in between: "ASC" and
// "ascii" name "ASCii", "ASCI" does not.
bool MnemonicMatches(QByteArrayView sent, QByteArrayView longForm);

// A command's header as the command table writes it: nodes in their long form, the short form
// in capitals, optional nodes in brackets ("SYSTem:ERRor[:NEXT]", "FETCh[:EFIeld]").
class ScpiHeaderPattern {
  public:
    explicit ScpiHeaderPattern(QByteArrayView pattern);
    // Whether a header's path from the root ({"SYST", "ERR"}, upper-cased) is this command.
    bool matches(const std::vector<QByteArray>& path) const;

  private:
    struct Node {
        QByteArray longForm;
        bool optional = false;
    };
    bool matchesFrom(const std::vector<QByteArray>& path, std::size_t i, std::size_t j) const;

    std::vector<Node> m_nodes;
};

} // namespace probe
