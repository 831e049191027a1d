#include "console/CaptionFit.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QRectF>
#include <QSizeF>
#include <QStringView>

#include <algorithm>

namespace probe {

namespace {

// What stands beside a digit in a reading: digits, the point, the sign, the spaces before the
// unit. A digit beside anything else (a letter could kern with it) is measured as it is.
constexpr QStringView kDigitNeighbours = u"0123456789.- ";
constexpr qreal kSmallestPoints = 1;
constexpr int kSmallestPixels = 1;
// Each try below the size the proportions give is this much smaller than the one before.
constexpr qreal kSizeStep = 0.96;
// Shapes kept per control: a reading takes a handful (a digit more or less, a sign).
constexpr qsizetype kShapesKept = 64;

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The room a caption needs, drawn as QPainter::drawText centres one line: its advance across
// the room's middle, its line (ascent over descent) down it, and its ink, wherever it reaches
// beyond the advance or into the line.
QSizeF RoomNeeded(const QFontMetricsF& fm, const QString& caption) {
    const qreal advance = fm.horizontalAdvance(caption);
    const QRectF ink = fm.tightBoundingRect(caption);
    // Left and right of where the text starts; top and bottom of its baseline (top is negative).
    const qreal left = std::min<qreal>(ink.left(), 0);
    const qreal right = std::max(ink.right(), advance);
    const qreal line = fm.height();
    const qreal ascent = fm.ascent();
    return {std::max(advance - 2 * left, 2 * right - advance),
            std::max(line - 2 * (ascent + ink.top()), 2 * (ascent + ink.bottom()) - line)};
}

bool Fits(QSizeF needed, QSize room) {
    return needed.width() <= room.width() && needed.height() <= room.height();
}

qreal SizeOf(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

void SetSize(QFont& font, qreal size) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(size, kSmallestPoints));
    else
        font.setPixelSize(std::max(static_cast<int>(size), kSmallestPixels));
}

bool Smallest(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() <= kSmallestPoints
                                 : font.pixelSize() <= kSmallestPixels;
}

// Whether a digit stands for every other in any caption: one width for all ten, their ink
// inside that width and no taller than the zero's, and no kerning with what stands beside them.
bool DigitsAlike(const QFont& font, const QPaintDevice* device) {
    const QFontMetricsF fm(font, device);
    const qreal width = fm.horizontalAdvance(QLatin1Char('0'));
    const QRectF zero = fm.boundingRect(QLatin1Char('0'));
    QString pairs;
    qreal apart = 0;
    for (char d = '0'; d <= '9'; ++d) {
        const QChar digit = QLatin1Char(d);
        const QRectF ink = fm.boundingRect(digit);
        if (fm.horizontalAdvance(digit) != width || ink.left() < 0 || ink.right() > width ||
            ink.top() < zero.top() || ink.bottom() > zero.bottom())
            return false;
        for (const QChar beside : kDigitNeighbours) {
            pairs += digit;
            pairs += beside;
            pairs += beside;
            pairs += digit;
            apart += 2 * (width + fm.horizontalAdvance(beside));
        }
    }
    return qAbs(fm.horizontalAdvance(pairs) - apart) < 0.01;
}

} // namespace

bool InkInside(const QFont& font, const QString& caption, QSize room, const QPaintDevice* device) {
    return Fits(RoomNeeded(QFontMetricsF(font, device), caption), room);
}

QFont FittedFont(const QFont& font, const QString& caption, QSize room,
                 const QPaintDevice* device) {
    const QSizeF needed = RoomNeeded(QFontMetricsF(font, device), caption);
    if (Fits(needed, room))
        return font;
    // The ink grows nearly in proportion to the size, not exactly (glyphs are fitted to the
    // pixels): start at the size the proportion gives and go down until the whole caption fits.
    const qreal across = needed.width() > 0 ? room.width() / needed.width() : 1;
    const qreal down = needed.height() > 0 ? room.height() / needed.height() : 1;
    QFont fitted = font;
    qreal size = SizeOf(font) * std::clamp<qreal>(std::min(across, down), 0, 1);
    for (;;) {
        SetSize(fitted, size);
        if (Smallest(fitted) || InkInside(fitted, caption, room, device))
            return fitted;
        size = std::min(size, SizeOf(fitted)) * kSizeStep;
    }
}

QFont CaptionFit::fontFor(const QFont& font, const QString& caption, QSize room,
                          const QPaintDevice* device) {
    const int dpi = device ? device->logicalDpiY() : 0;
    if (room != m_room || dpi != m_dpi || font != m_font) {
        m_font = font;
        m_room = room;
        m_dpi = dpi;
        m_digitsAlike = DigitsAlike(font, device);
        m_found.clear();
    }
    const QString shape = shapeOf(caption);
    if (const auto found = m_found.constFind(shape); found != m_found.cend())
        return *found;
    if (m_found.size() >= kShapesKept)
        m_found.clear();
    const QFont fitted = FittedFont(font, shape, room, device);
    m_found.insert(shape, fitted);
    return fitted;
}

QString CaptionFit::shapeOf(const QString& caption) const {
    if (!m_digitsAlike)
        return caption;
    QString shape = caption;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        if (!IsDigit(shape.at(i)))
            continue;
        const bool besideOthers =
            (i > 0 && !kDigitNeighbours.contains(caption.at(i - 1))) ||
            (i + 1 < caption.size() && !kDigitNeighbours.contains(caption.at(i + 1)));
        if (besideOthers)
            return caption;
        shape[i] = QLatin1Char('0');
    }
    return shape;
}

} // namespace probe
