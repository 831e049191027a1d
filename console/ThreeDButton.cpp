#include "console/ThreeDButton.h"

#include "console/Bevel.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <optional>

namespace probe {

namespace {

// Pixel pictures, drawn as they are: '#' is set, anything else is left alone.
using Picture = std::array<const char*, 7>;

constexpr Picture kTick = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

constexpr std::array<const char*, 4> kDot = {".##.", "####", "####", ".##."};

// All the points in one call: a meter switch repaints with every reading its panel shows (the
// reading field reaches under it), and a call a point cost as much as the rest of its paint.
template <typename Rows> void drawPicture(QPainter& p, const QPoint& at, const Rows& rows) {
    QVarLengthArray<QPoint, 64> points;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; rows[y][x] != '\0'; ++x)
            if (rows[y][x] == '#')
                points.append(at + QPoint(x, y));
    p.drawPoints(points.constData(), static_cast<int>(points.size()));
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

void ThreeDCheck::setComingBack(bool comingBack) {
    if (m_comingBack == comingBack)
        return;
    m_comingBack = comingBack;
    update();
}

void ThreeDCheck::drawIndicator(QPainter& p, const QPoint& origin) const {
    const QRect box(origin, QSize(kIndicatorSize, kIndicatorSize));
    p.fillRect(box.adjusted(2, 2, -2, -2), indicatorFill());
    drawBevel(p, box, BevelKind::Sunken, palette());
    if (isChecked()) {
        p.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        drawPicture(p, origin + QPoint(3, 3), kTick);
    } else if (m_comingBack) {
        // The greyed tick of a disabled box, on a box that can still be clicked.
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        drawPicture(p, origin + QPoint(3, 3), kTick);
    }
}

ThreeDOption::ThreeDOption(QWidget* parent) : ThreeDButton(parent) {
    setAutoExclusive(true);
}

void ThreeDOption::drawIndicator(QPainter& p, const QPoint& origin) const {
    // The round button's two-line sunken edge, pixel by pixel so that it stays crisp: D dark and
    // S shadow on the upper left, L light and M midlight on the lower right, W the fill.
    static constexpr std::array<const char*, 12> kDisc = {
        "....DDDD....", "..DDSSSSDD..", ".DSSWWWWSSL.", ".DSWWWWWWML.",
        "DSWWWWWWWWML", "DSWWWWWWWWML", "DSWWWWWWWWML", "DSWWWWWWWWML",
        ".DSWWWWWWML.", ".DMMWWWWMML.", "..LLMMMMLL..", "....LLLL....",
    };
    const QPalette& pal = palette();
    const auto colourOf = [&](char ch) -> std::optional<QColor> {
        switch (ch) {
        case 'D':
            return pal.color(QPalette::Dark);
        case 'S':
            return pal.color(QPalette::Shadow);
        case 'L':
            return pal.color(QPalette::Light);
        case 'M':
            return pal.color(QPalette::Midlight);
        case 'W':
            return indicatorFill();
        default:
            return std::nullopt;
        }
    };
    const QPoint at = origin + QPoint(0, (kIndicatorSize - static_cast<int>(kDisc.size())) / 2);
    for (int y = 0; y < static_cast<int>(kDisc.size()); ++y) {
        for (int x = 0; kDisc[y][x] != '\0'; ++x) {
            const std::optional<QColor> c = colourOf(kDisc[y][x]);
            if (!c)
                continue;
            p.setPen(*c);
            p.drawPoint(at.x() + x, at.y() + y);
        }
    }
    if (isChecked()) {
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        drawPicture(p, at + QPoint(4, 4), kDot);
    }
}

} // namespace probe
