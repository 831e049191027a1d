#pragma once

#include "console/CaptionedWidget.h"

#include <cstdint>
#include <optional>

namespace probe {

// A raised bevelled rectangle showing one line of caption, centred, in a font of its own, on a
// background colour given as 0xBBGGRR. Until a colour is set it shows the button face.
class ThreeDPanel : public CaptionedWidget {
  public:
    explicit ThreeDPanel(QWidget* parent = nullptr);

    QString fontName() const { return font().family(); }
    void setFontName(const QString& family);
    float fontSize() const; // points
    void setFontSize(float points);

    std::uint32_t backColor() const;
    void setBackColor(std::uint32_t bgr);
    // Back to the button face.
    void clearBackColor();
    // The button face, whatever colour is set.
    std::uint32_t faceColor() const;
    // The caption's colour; until one is set, the palette's text colour.
    std::uint32_t foreColor() const;
    void setForeColor(std::uint32_t bgr);
    void clearForeColor();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<std::uint32_t> m_backColor;
    std::optional<std::uint32_t> m_foreColor;
};

} // namespace probe
