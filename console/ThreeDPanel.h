#pragma once

#include "console/CaptionFit.h"
#include "console/CaptionedWidget.h"

#include <QFont>
#include <QRect>

#include <cstdint>
#include <optional>

namespace probe {

// A raised bevelled rectangle showing one line of caption, centred, in a font of its own, on a
// background colour given as 0xBBGGRR. Until a colour is set it shows the button face.
//
// The caption is never cut: one that does not fit inside the bevel is drawn in a smaller size of
// the font, as large as fits (see CaptionFit), whatever the panel's size. Contents margins keep
// it clear of a part of the panel that other controls stand over.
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
    // The caption's colour; until one is set, the palette's text colour (drawn black or white
    // instead on a background colour where that would hardly show).
    std::uint32_t foreColor() const;
    void setForeColor(std::uint32_t bgr);
    void clearForeColor();
    // A line two pixels wide of this colour just inside the bevel (an alarm nobody acknowledged
    // yet); none: no line.
    std::optional<std::uint32_t> outlineColor() const { return m_outline; }
    void setOutlineColor(std::optional<std::uint32_t> bgr);

    // Where the caption is centred: inside the bevel and the contents margins.
    QRect captionRoom() const;
    // The font the caption is drawn in now: font(), or a smaller size of it where the caption
    // would not fit its room.
    QFont captionFont() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<std::uint32_t> m_backColor;
    std::optional<std::uint32_t> m_foreColor;
    std::optional<std::uint32_t> m_outline;
    mutable CaptionFit m_fit;
};

} // namespace probe
