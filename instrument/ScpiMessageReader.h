#pragma once

#include "instrument/ScpiError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace probe {

// One program unit of a message, its header resolved from the root.
struct ScpiUnit {
    // The header's nodes, upper-cased, from the root: {"FETC", "STAT"}; a common command is one
    // node with its star: {"*IDN"}.
    std::vector<QByteArray> path;
    bool query = false;  // the header ends in "?"
    bool common = false; // a common command ("*IDN?")
    // The parameters as sent, split at the commas outside parentheses and quotes, each trimmed
    // of white space: {"(@2,3)"}.
    std::vector<QByteArray> parameters;
};

// What the reader found next: a unit, an error (the reader stops there), or neither (the message
// has ended).
struct ScpiStep {
    std::optional<ScpiUnit> unit;
    std::optional<ScpiError> error;
};

// Reads one message (the line end taken off) unit by unit, as a client's instrument would: units
// are separated by ";"; a header that does not start with ":" continues from the path of the
// header before it, less its last node ("FETC:STAT? (@2);AGE? (@2)" asks FETC:AGE?), and ";:"
// starts again from the root; common commands ("*CLS") leave the path as it was. White space is
// every byte from 0 to 32 but the line feed, as IEEE 488.2 has it. Empty units (";;" or a ";" at
// the end) are passed over. The reader does not know the commands: it parses, the session runs.
class ScpiMessageReader {
  public:
    explicit ScpiMessageReader(QByteArrayView message) : m_text(message) {}
    ScpiStep next();

  private:
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return m_text[m_at]; }
    void skipWhiteSpace();
    std::optional<ScpiError> readHeader(ScpiUnit& unit, bool& absolute);
    std::optional<ScpiError> readParameters(ScpiUnit& unit);

    QByteArrayView m_text;
    qsizetype m_at = 0;
    std::vector<QByteArray> m_current; // the path a relative header continues
    bool m_failed = false;
};

} // namespace probe
