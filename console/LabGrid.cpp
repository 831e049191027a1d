#include "console/LabGrid.h"

#include <algorithm>
#include <cmath>

namespace probe {

namespace {

constexpr int kGap = 10;          // between panels
constexpr int kPad = 8;           // inside a panel, around its parts
constexpr double kCaption = 0.15; // of the panel's height: the caption line
constexpr double kWords = 0.14;   // the line of words
constexpr int kLeastCaption = 20;
constexpr int kMostCaption = 56;
constexpr int kLeastWords = 18;
constexpr int kMostWords = 48;
constexpr double kFieldFill = 0.66;  // of the field's height: the digits
constexpr double kFieldWidth = 0.95; // of the field's width: the reading
constexpr int kLampWidth = 16;       // tenths of its height
constexpr int kMeterWidth = 3;       // the meter box "On": caption heights wide

int Clamp(double v, int least, int most) {
    return std::clamp(static_cast<int>(std::lround(v)), least, most);
}

} // namespace

QRect LabGrid::place(int k, const QRect& area) const {
    const int column = k / rows;
    const int row = k % rows;
    const int across = columns * panel.width() + (columns - 1) * gap;
    const int down = rows * panel.height() + (rows - 1) * gap;
    const QPoint corner(area.left() + std::max(0, area.width() - across) / 2,
                        area.top() + std::max(0, area.height() - down) / 2);
    return {corner.x() + column * (panel.width() + gap), corner.y() + row * (panel.height() + gap),
            panel.width(), panel.height()};
}

int LabPanel::TallestFor(int width, const ReadingShape& shape) {
    // The reading of a field as wide as the panel allows, and four times its digits: the
    // digits' height does not depend on the panel's once the width is what limits it.
    const double byWidth = (width - 2 * kPad) * kFieldWidth / shape.widthPerPixel;
    return static_cast<int>(std::floor(4 * byWidth * shape.digitHeightPerPixel));
}

LabPanel LabPanel::For(QSize size, const ReadingShape& shape) {
    LabPanel p;
    const int w = size.width();
    const int h = size.height();
    const int captionHeight = Clamp(h * kCaption, kLeastCaption, kMostCaption);
    const int wordsHeight = Clamp(h * kWords, kLeastWords, kMostWords);
    p.captionPixels = std::max(12, captionHeight * 7 / 10);
    p.wordsPixels = std::max(11, wordsHeight * 13 / 20);

    const int lampHeight = captionHeight * 7 / 10;
    const int lampWidth = lampHeight * kLampWidth / 10;
    p.lamp = {w - kPad - lampWidth, kPad + (captionHeight - lampHeight) / 2, lampWidth, lampHeight};
    const int meterWidth = kMeterWidth * captionHeight;
    p.meter = {p.lamp.left() - kPad - meterWidth, kPad, meterWidth, captionHeight};
    p.caption = {kPad, kPad, std::max(0, p.meter.left() - 2 * kPad), captionHeight};
    p.words = {kPad, h - kPad - wordsHeight, std::max(0, w - 2 * kPad), wordsHeight};
    const int fieldTop = p.caption.bottom() + 1 + kPad / 2;
    p.field = {kPad, fieldTop, std::max(0, w - 2 * kPad),
               std::max(0, p.words.top() - kPad / 2 - fieldTop)};

    const double byHeight = p.field.height() * kFieldFill / shape.digitHeightPerPixel;
    const double byWidth = p.field.width() * kFieldWidth / shape.widthPerPixel;
    p.readingPixels = std::max(1, static_cast<int>(std::floor(std::min(byHeight, byWidth))));
    return p;
}

LabGrid ChooseLabGrid(int panels, QSize area, const ReadingShape& shape) {
    const int n = std::max(1, panels);
    LabGrid best;
    int bestReading = -1;
    for (int columns = 1; columns <= n; ++columns) {
        const int rows = (n + columns - 1) / columns;
        if (columns > 1 && (columns - 1) * rows >= n)
            continue; // a column would stay empty: the same as one column fewer
        QSize panel((area.width() - (columns - 1) * kGap) / columns,
                    (area.height() - (rows - 1) * kGap) / rows);
        if (panel.width() <= 0 || panel.height() <= 0)
            continue;
        panel.setHeight(std::min(panel.height(), LabPanel::TallestFor(panel.width(), shape)));
        const int reading = LabPanel::For(panel, shape).readingPixels;
        if (reading > bestReading) {
            bestReading = reading;
            best = {columns, rows, panel, kGap};
        }
    }
    if (bestReading < 0)
        best = {1, n, QSize(std::max(1, area.width()), std::max(1, area.height() / n)), kGap};
    return best;
}

} // namespace probe
