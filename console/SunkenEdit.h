#pragma once

#include <QLineEdit>

namespace probe {

// A single-line edit field inside the same two-line sunken edge as the three-dimensional controls,
// so that it keeps its look at the small heights of the window design (19 pixels for the address
// fields).
class SunkenEdit : public QLineEdit {
  public:
    explicit SunkenEdit(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace probe
