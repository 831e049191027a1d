#pragma once

#include "console/CaptionedWidget.h"

namespace probe {

// A grooved border with a caption in its top edge that holds other controls. The controls inside
// are its children, placed relative to its top-left corner (caption line included), so hiding the
// frame hides them as well.
class ThreeDFrame : public CaptionedWidget {
  public:
    explicit ThreeDFrame(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace probe
