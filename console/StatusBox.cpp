#include "console/StatusBox.h"

#include "console/Bevel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace probe {

namespace {

// Where an edit field without a frame puts its line: inside its text margins (one pixel, as the
// edit fields' sunken edge needs), a further two pixels in from the sides.
constexpr int kTextMargin = 1;
constexpr int kLineIndent = 2;

// Enough for the texts of a polling pass (at most 42 probes are polled), which come back every
// pass, and a few more; when full, the pictures start again from none.
constexpr qsizetype kMostPictures = 64;

} // namespace

StatusBox::StatusBox(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // As a read-only edit field: it takes the focus in its turn and shows the arrow pointer.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
}

void StatusBox::setText(const QString& text) {
    if (text == m_text)
        return;
    const std::optional<QRect> was = inkOf(m_text);
    const std::optional<QRect> now = inkOf(text);
    m_text = text;
    if (was && now)
        update(*was | *now);
    else
        update();
}

std::optional<QRect> StatusBox::inkOf(const QString& text) const {
    const auto known = m_pictures.constFind(text);
    if (known == m_pictures.cend() || known->image.devicePixelRatio() != devicePixelRatioF())
        return std::nullopt;
    return known->ink;
}

namespace {

// The columns, in widget pixels, where the picture differs from the bare field, across its
// whole height: where the glyphs reach, overhang included.
QRect InkColumns(const QImage& picture, const QImage& bare, qreal ratio) {
    int first = picture.width();
    int last = -1;
    for (int row = 0; row < picture.height(); ++row) {
        const auto* a = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
        const auto* b = reinterpret_cast<const QRgb*>(bare.constScanLine(row));
        for (int col = 0; col < picture.width(); ++col)
            if (a[col] != b[col]) {
                first = std::min(first, col);
                last = std::max(last, col);
            }
    }
    if (last < 0)
        return {};
    // Device pixels to widget pixels, rounded outwards.
    const int left = static_cast<int>(std::floor(first / ratio));
    const int right = static_cast<int>(std::ceil((last + 1) / ratio));
    return QRect(left, 0, right - left, static_cast<int>(std::ceil(picture.height() / ratio)));
}

} // namespace

void StatusBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        m_pictures.clear();
    QWidget::changeEvent(event);
}

void StatusBox::resizeEvent(QResizeEvent* event) {
    m_pictures.clear();
    QWidget::resizeEvent(event);
}

void StatusBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    const auto known = m_pictures.constFind(m_text);
    if (known != m_pictures.cend() && known->image.devicePixelRatio() == ratio) {
        m_scroll = known->scroll;
        p.drawImage(0, 0, known->image);
        return;
    }
    QImage image(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    bool fitted = false;
    {
        QPainter ip(&image);
        fitted = paintPicture(ip);
    }
    p.drawImage(0, 0, image);
    if (!fitted)
        return; // where it shows depends on the text before it
    if (m_pictures.size() >= kMostPictures)
        m_pictures.clear();
    m_pictures.insert(m_text, {image, m_scroll, InkColumns(image, bareField(ratio), ratio)});
}

QImage StatusBox::bareField(qreal ratio) const {
    QImage image(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    const QRect all(QPoint(0, 0), size());
    p.fillRect(all, palette().color(QPalette::Button));
    drawBevel(p, all, BevelKind::Sunken, palette());
    return image;
}

bool StatusBox::paintPicture(QPainter& p) {
    const QPalette& pal = palette();
    const QRect all(QPoint(0, 0), size());
    p.fillRect(all, pal.color(QPalette::Button));

    const QRect r = all.adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
    p.save();
    p.setClipRect(r);
    QTextLayout layout(m_text, font());
    layout.setCacheEnabled(true); // shaped once, for the measure and the drawing
    QTextOption option = layout.textOption();
    option.setFlags(QTextOption::IncludeTrailingSpaces); // trailing spaces count when centring
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();

    // Placed as an edit field places its line: vertically centred within the margins, by the
    // taller of the text and the font; horizontally centred by whole pixels, the odd one to the
    // left. Text too long for the field scrolls to keep its end, where the edit cursor would be,
    // in view, from where the last text was scrolled to.
    const QFontMetrics fm(font());
    const int lineHeight = std::max(qRound(line.ascent() + line.descent()), fm.height());
    const QRect lineRect(r.x() + kLineIndent, r.y() + (r.height() - lineHeight + 1) / 2,
                         r.width() - 2 * kLineIndent, lineHeight);
    const int width = lineRect.width();
    const int widthUsed = qRound(line.naturalTextWidth()) + 1;
    const bool fits = widthUsed <= width;
    if (fits) {
        m_scroll = (widthUsed - width) / 2;
    } else {
        const int end = qRound(line.cursorToX(static_cast<int>(m_text.size())));
        if (end - m_scroll >= width)
            m_scroll = end - width + 1;
        else if (end - m_scroll < 0 && m_scroll < widthUsed)
            m_scroll = end;
        else if (widthUsed - m_scroll < width)
            m_scroll = widthUsed - width + 1;
        else
            m_scroll = std::max(0, m_scroll);
    }
    const QPoint topLeft =
        lineRect.topLeft() - QPoint(m_scroll, qRound(line.ascent()) - fm.ascent());
    p.setPen(pal.color(QPalette::Text));
    layout.draw(&p, topLeft, {}, r);
    p.restore();

    drawBevel(p, all, BevelKind::Sunken, pal);
    return fits;
}

} // namespace probe
