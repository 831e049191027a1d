#include "console/ThreeDPanel.h"

#include "console/Bevel.h"
#include "console/BgrColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace probe {

ThreeDPanel::ThreeDPanel(QWidget* parent) : CaptionedWidget(parent) {
    // paintEvent covers every pixel, so what lies beneath need not be painted first: a lamp that
    // changes colour repaints itself alone, not its frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ThreeDPanel::setFontName(const QString& family) {
    // Works on a copy of the current font, so the size and other attributes survive.
    QFont f = font();
    f.setFamily(family);
    setFont(f);
}

float ThreeDPanel::fontSize() const {
    // Qt gives -1 here when the font was sized in pixels.
    return static_cast<float>(font().pointSizeF());
}

void ThreeDPanel::setFontSize(float points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

std::uint32_t ThreeDPanel::faceColor() const {
    return bgrFromColor(palette().color(QPalette::Button));
}

std::uint32_t ThreeDPanel::backColor() const {
    // Resolved at every call, so an unset colour follows palette changes.
    return m_backColor.value_or(faceColor());
}

std::uint32_t ThreeDPanel::foreColor() const {
    return m_foreColor.value_or(bgrFromColor(palette().color(QPalette::WindowText)));
}

void ThreeDPanel::setForeColor(std::uint32_t bgr) {
    bgr &= 0xFFFFFFu;
    if (m_foreColor == bgr)
        return;
    m_foreColor = bgr;
    update();
}

void ThreeDPanel::clearForeColor() {
    if (!m_foreColor)
        return;
    m_foreColor.reset();
    update();
}

void ThreeDPanel::setOutlineColor(std::optional<std::uint32_t> bgr) {
    if (bgr)
        *bgr &= 0xFFFFFFu;
    if (m_outline == bgr)
        return;
    m_outline = bgr;
    update();
}

void ThreeDPanel::setBackColor(std::uint32_t bgr) {
    // Drops the top byte before comparing: 0xFF0000FF and 0x0000FF are the same red, and cause no
    // second repaint.
    bgr &= 0xFFFFFFu;
    if (m_backColor == bgr)
        return;
    m_backColor = bgr;
    update();
}

void ThreeDPanel::clearBackColor() {
    if (!m_backColor)
        return;
    m_backColor.reset();
    update();
}

QRect ThreeDPanel::captionRoom() const {
    return contentsRect().adjusted(1, 1, -1, -1);
}

QFont ThreeDPanel::captionFont() const {
    return m_fit.fontFor(font(), caption(), captionRoom().size(), this);
}

namespace {

// The WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text that stands out on a background of its own: the palette's text colour, unless it would
// hardly show there (light text on a pale alarm colour), then black or white, whichever shows
// more. Black on the alarms' colours, as the window's own palette has it, stays.
QColor ReadableOn(const QColor& background, const QColor& text) {
    constexpr double kLeastContrast = 3;
    if (Contrast(background, text) >= kLeastContrast)
        return text;
    return Contrast(background, Qt::black) >= Contrast(background, Qt::white) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

} // namespace

void ThreeDPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colorFromBgr(backColor()));
    drawBevel(p, rect(), BevelKind::Raised, palette());
    if (m_outline) {
        const QColor line = colorFromBgr(*m_outline);
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        for (int inset = 0; inset < 2; ++inset) {
            const QRect r = inside.adjusted(inset, inset, -inset, -inset);
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), line);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), line);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
        }
    }
    if (caption().isEmpty())
        return;
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    const QColor text = colorFromBgr(foreColor());
    p.setPen(m_foreColor || !m_backColor ? text : ReadableOn(colorFromBgr(*m_backColor), text));
    // A caption that fits is drawn exactly as it always was, in the panel's own font.
    if (const QFont shown = captionFont(); shown != font())
        p.setFont(shown);
    p.drawText(captionRoom(), Qt::AlignCenter | Qt::TextSingleLine, caption());
}

} // namespace probe
