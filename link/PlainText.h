#pragma once

#include <QString>

namespace probe {

// Text from outside (a probe's identity, the name a process gave itself, a device's link) as
// plain, visible text for a terminal, a CSV cell or a tooltip. Every control character (C0, DEL,
// C1) and every invisible format or separator character (direction overrides, line and paragraph
// separators) becomes an escape that shows what it was, "\x1b", "\u202e" or "\U000e0001", so that
// no terminal or viewer acts on it. Everything printable stays as it came, backslashes included.
QString PlainText(const QString& text);

} // namespace probe
