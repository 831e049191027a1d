#pragma once

#include <QAbstractButton>

namespace probe {

// A push button with the plain two-line raised edge; pressed, the edge sinks and the caption moves
// one pixel down and right.
class CommandButton : public QAbstractButton {
  public:
    explicit CommandButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace probe
