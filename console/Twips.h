#pragma once

class QWidget;

namespace probe {

// The window design gives every place and size in twips, 1/1440 of a logical inch; widgets take
// whole pixels. This is the one place where the two meet.
//
// Rounding rule: twips become the nearest whole pixel at the screen's logical DPI, halves away from
// zero (110.5 px -> 111, -110.5 px -> -111). Reading a place or size back converts the pixels the
// widget really took, so at 96 DPI (15 twips a pixel) a width of 1657.5 twips reads back as 1665.
// Every value of the window design is a multiple of 15 twips and comes back unchanged at 96 DPI.
inline constexpr double kTwipsPerInch = 1440.0;

int twipsToPixels(double twips, double dpi);
float pixelsToTwips(int pixels, double dpi);

// Geometry of a control relative to its container's top-left corner, in twips at the logical DPI
// of the widget's screen (horizontal DPI for left and width, vertical DPI for top and height).
float twipsLeft(const QWidget& w);
float twipsTop(const QWidget& w);
float twipsWidth(const QWidget& w);
float twipsHeight(const QWidget& w);

void setTwipsLeft(QWidget& w, float twips);
void setTwipsTop(QWidget& w, float twips);
void setTwipsWidth(QWidget& w, float twips);
void setTwipsHeight(QWidget& w, float twips);
void setTwipsGeometry(QWidget& w, float left, float top, float width, float height);

} // namespace probe
