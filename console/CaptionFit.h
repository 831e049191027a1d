#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>

class QPaintDevice;

namespace probe {

// Whether `caption` in `font` on `device`, drawn on one line centred in a room of `room` pixels,
// lies inside the room: the width it is centred on and the ink of its glyphs. Each digit counts
// as large as the largest of the ten, so that a reading's size never changes with its digits.
bool InkInside(const QFont& font, const QString& caption, QSize room, const QPaintDevice* device);

// The font a caption is drawn in so that none of it is cut: `font` itself when the caption lies
// inside the room at its size (InkInside), otherwise the largest smaller size of it at which it
// does (down to 1 point, for a room too small for any). The text stays as it is, every character
// of it: a reading that does not fit is drawn smaller, never shortened.
QFont FittedFont(const QFont& font, const QString& caption, QSize room, const QPaintDevice* device);

// FittedFont for a control that draws a new caption at every paint, such as a reading field: the
// font found is kept per shape of the caption until the font or the room changes, and shared with
// the other controls of the same font and room. A reading's digits change at every poll, its
// shape seldom does: in a font whose digits all take one width and do not kern, "12.500  V\m"
// fits exactly as "00.000  V\m" does. In any other font each caption is measured for itself.
// On the window's thread only.
class CaptionFit {
  public:
    QFont fontFor(const QFont& font, const QString& caption, QSize room,
                  const QPaintDevice* device);

  private:
    QString shapeOf(const QString& caption) const;

    QFont m_font;
    QSize m_room{-1, -1};
    int m_dpi = 0;
    bool m_digitsAlike = false;
    QHash<QString, QFont> m_found;
};

} // namespace probe
