#pragma once

class QPainter;
class QPalette;
class QRect;

namespace probe {

// The flat three-dimensional look of the window's controls: one-pixel lines in the palette's light
// and dark shades, no gradients, no rounded corners.
enum class BevelKind {
    Raised, // light above and left, dark below and right: a panel that stands out
    Sunken, // two lines each side, as around a check box or an edit field
    Etched, // a groove: the frame's border
};

void drawBevel(QPainter& p, const QRect& r, BevelKind kind, const QPalette& pal);

} // namespace probe
