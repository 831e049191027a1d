#pragma once

#include <QLabel>

namespace probe {

// A caption on a transparent background, top-left aligned, with no margin of its own; plain
// text, never markup.
class PlainLabel : public QLabel {
  public:
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace probe
