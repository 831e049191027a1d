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
// Each try below the size the proportions give is this much smaller than the one before; then
// the gap to the smallest size found too large is halved this many times.
constexpr qreal kSizeStep = 0.96;
constexpr int kNarrowings = 6;
// Shapes kept per control: a reading takes a handful (a digit more or less, a sign); and for
// all controls together.
constexpr qsizetype kShapesKept = 64;
constexpr qsizetype kShapesKeptForAll = 1024;

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// One of kDigitNeighbours, asked without a search: for every digit of a reading at every paint.
bool IsDigitNeighbour(QChar c) {
    return IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(' ');
}

// The ink of a glyph from its origin on the baseline; every digit has the ink of all ten.
class GlyphInk {
  public:
    explicit GlyphInk(const QFontMetricsF& fm) : m_fm(fm) {
        for (char d = '0'; d <= '9'; ++d)
            m_digits |= fm.boundingRect(QLatin1Char(d));
    }
    QRectF operator()(QChar c) const { return IsDigit(c) ? m_digits : m_fm.boundingRect(c); }

  private:
    const QFontMetricsF& m_fm;
    QRectF m_digits;
};

// The room a caption needs, drawn as QPainter::drawText centres one line: its advance across
// the room's middle, its line (ascent over descent) down it, and the ink of its glyphs,
// wherever the first and the last reach beyond the advance and any reaches out of the line.
QSizeF RoomNeeded(const QFontMetricsF& fm, const QString& caption) {
    if (caption.isEmpty())
        return {0, 0};
    const GlyphInk ink(fm);
    const QRectF first = ink(caption.front());
    const QChar lastChar = caption.back();
    const QRectF last = ink(lastChar);
    const qreal overhang =
        std::max<qreal>({0, -first.left(), last.right() - fm.horizontalAdvance(lastChar)});
    qreal top = 0;
    qreal bottom = 0;
    for (const QChar c : caption) {
        const QRectF glyph = ink(c);
        top = std::min(top, glyph.top());
        bottom = std::max(bottom, glyph.bottom());
    }
    const qreal line = fm.height();
    const qreal ascent = fm.ascent();
    return {fm.horizontalAdvance(caption) + 2 * overhang,
            std::max(line - 2 * (ascent + top), 2 * (ascent + bottom) - line)};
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

// Whether one digit stands for every other in a caption's width: the ten take one advance and
// do not kern with what stands beside them in a reading.
bool DigitsAlike(const QFont& font, const QPaintDevice* device) {
    const QFontMetricsF fm(font, device);
    const qreal width = fm.horizontalAdvance(QLatin1Char('0'));
    QString pairs;
    qreal apart = 0;
    for (char d = '0'; d <= '9'; ++d) {
        const QChar digit = QLatin1Char(d);
        if (fm.horizontalAdvance(digit) != width)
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

// What the controls found, for the next one with the same font, room and shape: the reading
// fields of a scan share one font and one room, and the first to show a shape measures it for
// all. Fonts live on the window's thread, and so does this.
QFont FoundForAll(const QFont& font, const QString& shape, QSize room, const QPaintDevice* device,
                  int dpi) {
    static QHash<QString, QFont> found;
    const QString key = QStringLiteral("%1|%2|%3x%4|")
                            .arg(font.key())
                            .arg(dpi)
                            .arg(room.width())
                            .arg(room.height()) +
                        shape;
    if (const auto known = found.constFind(key); known != found.cend())
        return *known;
    if (found.size() >= kShapesKeptForAll)
        found.clear();
    const QFont fitted = FittedFont(font, shape, room, device);
    found.insert(key, fitted);
    return fitted;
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
    // pixels): start at the size the proportion gives, go down until the whole caption fits, then
    // narrow the gap to the smallest size found too large.
    const qreal across = needed.width() > 0 ? room.width() / needed.width() : 1;
    const qreal down = needed.height() > 0 ? room.height() / needed.height() : 1;
    qreal tooLarge = SizeOf(font);
    QFont fitted = font;
    SetSize(fitted, tooLarge * std::clamp<qreal>(std::min(across, down), 0, 1));
    while (!InkInside(fitted, caption, room, device)) {
        if (Smallest(fitted))
            return fitted;
        tooLarge = SizeOf(fitted);
        SetSize(fitted, tooLarge * kSizeStep);
    }
    for (int i = 0; i < kNarrowings; ++i) {
        QFont tried = fitted;
        SetSize(tried, (SizeOf(fitted) + tooLarge) / 2);
        if (InkInside(tried, caption, room, device))
            fitted = tried;
        else
            tooLarge = SizeOf(tried);
    }
    return fitted;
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
    const QFont fitted = FoundForAll(font, shape, room, device, dpi);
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
        const bool besideOthers = (i > 0 && !IsDigitNeighbour(caption.at(i - 1))) ||
                                  (i + 1 < caption.size() && !IsDigitNeighbour(caption.at(i + 1)));
        if (besideOthers)
            return caption;
        shape[i] = QLatin1Char('0');
    }
    return shape;
}

} // namespace probe
