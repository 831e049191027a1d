/*
 * Converts between twips and whole pixels and applies that to widget geometry, with the DPI chosen
 * by axis.
 */
#include "console/Twips.h"

#include <QWidget>

#include <cmath>

namespace probe {

// At 120 DPI a pixel is 12 twips: 100 twips give 8.33, so 8 pixels, which read back as 96.
int twipsToPixels(double twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

float pixelsToTwips(int pixels, double dpi) {
    return static_cast<float>(pixels * kTwipsPerInch / dpi);
}

namespace {

int toPxX(const QWidget& w, float twips) {
    return twipsToPixels(twips, w.logicalDpiX());
}
int toPxY(const QWidget& w, float twips) {
    return twipsToPixels(twips, w.logicalDpiY());
}

} // namespace

float twipsLeft(const QWidget& w) {
    return pixelsToTwips(w.x(), w.logicalDpiX());
}
float twipsTop(const QWidget& w) {
    return pixelsToTwips(w.y(), w.logicalDpiY());
}
float twipsWidth(const QWidget& w) {
    return pixelsToTwips(w.width(), w.logicalDpiX());
}
float twipsHeight(const QWidget& w) {
    return pixelsToTwips(w.height(), w.logicalDpiY());
}

void setTwipsLeft(QWidget& w, float twips) {
    // The other coordinate goes back in as pixels, so it isn't rounded a second time.
    w.move(toPxX(w, twips), w.y());
}
void setTwipsTop(QWidget& w, float twips) {
    w.move(w.x(), toPxY(w, twips));
}
void setTwipsWidth(QWidget& w, float twips) {
    w.resize(toPxX(w, twips), w.height());
}
void setTwipsHeight(QWidget& w, float twips) {
    w.resize(w.width(), toPxY(w, twips));
}

void setTwipsGeometry(QWidget& w, float left, float top, float width, float height) {
    // Each value is rounded alone: at 96 DPI, left and width of 7.5 twips become 1 pixel each,
    // putting the right edge at 2, not 1.
    w.setGeometry(toPxX(w, left), toPxY(w, top), toPxX(w, width), toPxY(w, height));
}

} // namespace probe
