#include "ThreeDButton.h"

#include "Bevel.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <array>
#include <cmath>

namespace probe {

namespace {

// Pixel pictures, drawn as they are: '#' is set, anything else is left alone.
using Picture = std::array<const char*, 7>;

constexpr Picture kTick = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

constexpr std::array<const char*, 4> kDot = {".##.", "####", "####", ".##."};

template <typename Rows> void drawPicture(QPainter& p, const QPoint& at, const Rows& rows) {
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; rows[y][x] != '\0'; ++x)
            if (rows[y][x] == '#')
                p.drawPoint(at.x() + x, at.y() + y);
}

} // namespace

ThreeDButton::ThreeDButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
}

QSize ThreeDButton::sizeHint() const {
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : kCaptionGap + fm.horizontalAdvance(text()) + 2;
    return {kIndicatorSize + textWidth, std::max(kIndicatorSize, fm.height())};
}

QColor ThreeDButton::indicatorFill() const {
    return isEnabled() && !isDown() ? palette().color(QPalette::Base)
                                    : palette().color(QPalette::Button);
}

void ThreeDButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPoint origin(0, (height() - kIndicatorSize) / 2);
    drawIndicator(p, origin);
    if (text().isEmpty())
        return;
    const QRect textRect(kIndicatorSize + kCaptionGap, 0, width() - kIndicatorSize - kCaptionGap,
                         height());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        const int advance = fontMetrics().horizontalAdvance(text());
        focus.rect = QRect(textRect.left() - 1, 0, advance + 2, height()).intersected(rect());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

ThreeDCheck::ThreeDCheck(QWidget* parent) : ThreeDButton(parent) {}

void ThreeDCheck::drawIndicator(QPainter& p, const QPoint& origin) const {
    const QRect box(origin, QSize(kIndicatorSize, kIndicatorSize));
    p.fillRect(box.adjusted(2, 2, -2, -2), indicatorFill());
    drawBevel(p, box, BevelKind::Sunken, palette());
    if (isChecked()) {
        p.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        drawPicture(p, origin + QPoint(3, 3), kTick);
    }
}

ThreeDOption::ThreeDOption(QWidget* parent) : ThreeDButton(parent) {
    setAutoExclusive(true);
}

void ThreeDOption::drawIndicator(QPainter& p, const QPoint& origin) const {
    // A 12-pixel disc with the same two-line sunken edge as the check box, set pixel by pixel so
    // that it stays crisp: dark then shadow on the upper left, light then midlight on the lower
    // right, the fill inside.
    constexpr int kDisc = 12;
    constexpr double kCentre = kDisc / 2.0;
    const QPoint at = origin + QPoint(0, (kIndicatorSize - kDisc) / 2);
    const QPalette& pal = palette();
    for (int y = 0; y < kDisc; ++y) {
        for (int x = 0; x < kDisc; ++x) {
            const double d = std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre);
            if (d > kCentre)
                continue;
            const bool upperLeft = x + y < kDisc - 1;
            QColor c;
            if (d > kCentre - 1)
                c = pal.color(upperLeft ? QPalette::Dark : QPalette::Light);
            else if (d > kCentre - 2)
                c = pal.color(upperLeft ? QPalette::Shadow : QPalette::Midlight);
            else
                c = indicatorFill();
            p.setPen(c);
            p.drawPoint(at.x() + x, at.y() + y);
        }
    }
    if (isChecked()) {
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        drawPicture(p, at + QPoint(4, 4), kDot);
    }
}

} // namespace probe
