#include "console/ThreeDFrame.h"

#include "console/Bevel.h"

#include <QFontMetrics>
#include <QPainter>

namespace probe {

namespace {
constexpr int kCaptionIndent = 6; // from the frame's left edge to the caption's gap
constexpr int kCaptionGap = 2;    // blank space either side of the caption text
} // namespace

ThreeDFrame::ThreeDFrame(QWidget* parent) : CaptionedWidget(parent) {}

void ThreeDFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    // The groove runs through the middle of the caption line.
    const int grooveTop = fm.height() / 2;
    drawBevel(p, rect().adjusted(0, grooveTop, 0, 0), BevelKind::Etched, palette());
    if (caption().isEmpty())
        return;
    const int textWidth = fm.horizontalAdvance(caption());
    const QRect gap(kCaptionIndent, 0, textWidth + 2 * kCaptionGap, fm.height());
    p.fillRect(gap.intersected(rect().adjusted(2, 0, -2, 0)), palette().window());
    p.setPen(palette().color(QPalette::WindowText));
    p.setClipRect(rect().adjusted(2, 0, -2, 0));
    p.drawText(QRect(kCaptionIndent + kCaptionGap, 0, textWidth, fm.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption());
}

} // namespace probe
