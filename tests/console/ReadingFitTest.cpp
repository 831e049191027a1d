// A reading is never cut: in every unit, at every panel scale, for every value a unit can show,
// the reading field draws the whole text inside the part of the field that nothing covers,
// smaller where it must; a reading that fits is drawn as it always was.
#include "WindowTestSupport.h"

#include "QStringPrinting.h"
#include "console/Bevel.h"
#include "console/BgrColor.h"
#include "console/CaptionFit.h"
#include "console/Fonts.h"
#include "console/ThreeDButton.h"
#include "readings/ReadingText.h"
#include "values/DisplayUnit.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// In the failures' words.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << " x " << r.height() << " at " << r.x() << ", " << r.y();
}

using namespace probe;
using namespace probe::test;

namespace {

// The console's own unit text; the other units are the window's choice.
const QString kConsoleUnit = QStringLiteral("V\\m");
constexpr double kLimit = 10; // V/m, for "% of limit"

// The reading as the panels show it in `unit` (ConsoleAlarms and the polling loop).
QString Shown(double voltsPerMetre, DisplayUnit unit) {
    if (unit == DisplayUnit::VoltsPerMetre)
        return ReadingText(static_cast<float>(voltsPerMetre), kConsoleUnit);
    return ReadingText(static_cast<float>(DisplayedValue(voltsPerMetre, unit, kLimit)),
                       DisplayUnitText(unit));
}

// The smallest rectangle holding every pixel where the two images differ; empty when none does.
QRect Differing(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The caption's ink as the operator sees panel k: where its frame, lamp and switch included,
// differs from the same panel without a caption. In the frame's pixels.
QRect ShownInk(Form1& form, int k) {
    const QImage with = Grab(form.frameDevice(k));
    const QString caption = form.pnlFieldCaption(k);
    form.setPnlFieldCaption(k, QString());
    const QImage without = Grab(form.frameDevice(k));
    form.setPnlFieldCaption(k, caption);
    return Differing(with, without);
}

// The ink the field's caption has when nothing cuts it: drawn as the field draws it, in the font
// it draws it in, on a canvas with room all round. In the frame's pixels.
QRect WholeInk(const ThreeDPanel& field) {
    constexpr int kPad = 400;
    QImage canvas(field.size() + QSize(2 * kPad, 2 * kPad), QImage::Format_RGB32);
    const QColor face = colorFromBgr(field.faceColor());
    canvas.fill(face);
    QImage blank = canvas.copy();
    {
        QPainter p(&canvas);
        p.setFont(field.captionFont());
        p.setPen(colorFromBgr(field.foreColor()));
        // Drawn into a rectangle, text is cut at its edges unless told not to be.
        p.drawText(field.captionRoom().translated(kPad, kPad),
                   Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, field.caption());
    }
    return Differing(canvas, blank).translated(field.pos() - QPoint(kPad, kPad));
}

// Where the caption may show, in the frame's pixels: inside the field's bevel, left of the lamp
// and the switch where they stand over the field.
QRect Uncovered(Form1& form, int k) {
    const ThreeDPanel& field = form.pnlField(k);
    QRect room = field.geometry().adjusted(1, 1, -1, -1);
    for (const QWidget* over : {static_cast<const QWidget*>(&form.pnlFlag(k)),
                                static_cast<const QWidget*>(&form.chkMeter(k))})
        if (over->geometry().intersects(field.geometry()))
            room.setRight(std::min(room.right(), over->x() - 2));
    return room;
}

std::string Describe(float scale, const QString& caption) {
    return "scale " + std::to_string(scale) + ", \"" + caption.toStdString() + "\"";
}

TEST(ReadingFit, EveryUnitEveryScaleEveryValueShowsWholeInsideItsField) {
    const double kInf = std::numeric_limits<double>::infinity();
    // 8.5 V/m is "138.588  dBµV/m", 10.627 V/m "106.270  % of limit": readings that were cut.
    const std::vector<double> volts{12.5,    8.5,     10.627,     0,    -3.75, 1e-7,
                                    9.91e37, 99999.9, -12345.678, kInf, -kInf, std::nan("")};
    Form1 form;
    form.show();
    if (form.logicalDpiY() != 96)
        GTEST_SKIP() << "the design's pixels are for 96 DPI";
    int shrunk = 0;
    for (const float scale : {2.0f, 1.0f, 0.5f}) {
        form.ScalePanel(scale);
        form.setChkMeterVisible(0, true);
        form.CopyPanel(1, 0); // a copy as the scan makes it, in the template's font
        for (const DisplayUnit unit : kDisplayUnits)
            for (const double v : volts)
                for (const int k : {0, 1}) {
                    const QString caption = Shown(v, unit);
                    form.setPnlFieldCaption(k, caption);
                    const ThreeDPanel& field = form.pnlField(k);
                    const QRect shown = ShownInk(form, k);
                    SCOPED_TRACE(Describe(scale, caption) + " in panel " + std::to_string(k));
                    ASSERT_FALSE(shown.isEmpty());
                    EXPECT_TRUE(Uncovered(form, k).contains(shown))
                        << testing::PrintToString(shown) << " reaches out of "
                        << testing::PrintToString(Uncovered(form, k));
                    EXPECT_EQ(shown, WholeInk(field)) << "a part of it is cut or covered";
                    shrunk += field.captionFont() != field.font();
                }
    }
    EXPECT_GT(shrunk, 0);
}

// Before any reading was drawn smaller, a panel drew its caption centred inside its bevel in its
// own font. Where that fitted and nothing stands over the field (scales 2 and 1), the console's
// readings are still drawn so, to the pixel.
QImage AsDrawnBefore(const ThreeDPanel& field) {
    QImage image(field.size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), colorFromBgr(field.backColor()));
    drawBevel(p, image.rect(), BevelKind::Raised, field.palette());
    const QRect inside = image.rect().adjusted(1, 1, -1, -1);
    p.setClipRect(inside);
    p.setFont(field.font());
    p.setPen(colorFromBgr(field.foreColor()));
    p.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine, field.caption());
    return image;
}

TEST(ReadingFit, AReadingInVoltsPerMetreThatFitsIsDrawnAsBefore) {
    Form1 form;
    form.show();
    for (const float scale : {2.0f, 1.0f}) {
        form.ScalePanel(scale);
        form.setChkMeterVisible(0, true);
        form.CopyPanel(1, 0);
        for (const QString& caption :
             {QStringLiteral("----"), QStringLiteral("12.500  V\\m"), QStringLiteral("0.000  V\\m"),
              QStringLiteral("-3.750  V\\m"), QStringLiteral("1000.000  V\\m"),
              QStringLiteral("NaN  V\\m"), QStringLiteral("-Inf  V\\m")})
            for (const int k : {0, 1}) {
                form.setPnlFieldCaption(k, caption);
                ThreeDPanel& field = form.pnlField(k);
                SCOPED_TRACE(Describe(scale, caption));
                EXPECT_EQ(field.captionFont(), field.font());
                EXPECT_EQ(Grab(field), AsDrawnBefore(field));
            }
    }
}

// The fitting belongs to the field, whatever its size: a large reading in a short field, a
// narrow one, one far larger than the text.
TEST(ReadingFit, AFieldOfAnySizeShowsItsCaptionWhole) {
    struct Case {
        QSize size;
        double points;
    };
    for (const Case& c :
         {Case{{600, 60}, 90}, Case{{120, 200}, 48}, Case{{1200, 400}, 72}, Case{{40, 12}, 9}}) {
        installFontSubstitutions();
        ThreeDPanel field;
        field.setFont(designFont(kArialFont, c.points, true));
        field.resize(c.size);
        for (const QString& caption : {Shown(12.5, DisplayUnit::DecibelMicrovoltPerMetre),
                                       Shown(10.627, DisplayUnit::PercentOfLimit),
                                       Shown(-3.75, DisplayUnit::VoltsPerMetre)}) {
            field.setCaption(caption);
            SCOPED_TRACE(caption.toStdString() + " in " + std::to_string(c.size.width()) + " x " +
                         std::to_string(c.size.height()));
            const QImage with = Grab(field);
            field.setCaption(QString());
            const QRect shown = Differing(with, Grab(field));
            field.setCaption(caption);
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(field.rect().adjusted(1, 1, -1, -1).contains(shown));
            EXPECT_EQ(shown, WholeInk(field));
            EXPECT_TRUE(
                InkInside(field.captionFont(), caption, field.captionRoom().size(), &field));
        }
    }
}

// What is kept per shape of a reading is what measuring each reading gives.
TEST(CaptionFit, AReadingFitsAsItsShapeFits) {
    Form1 form;
    QFont arial = form.pnlField(0).font();
    CaptionFit fit;
    for (const double points : {36.0, 18.0, 9.0}) {
        arial.setPointSizeF(points);
        const QFontMetricsF fm(arial, &form);
        // Rooms in which some of the readings below fit and others do not.
        const QSize room(qRound(fm.horizontalAdvance(QStringLiteral("00.000  V\\m"))),
                         qRound(fm.height() * 0.9));
        for (double v = -2000; v < 2000; v += 37.31)
            for (const DisplayUnit unit : kDisplayUnits) {
                const QString caption = Shown(v, unit);
                SCOPED_TRACE(caption.toStdString() + " at " + std::to_string(points));
                EXPECT_EQ(fit.fontFor(arial, caption, room, &form),
                          FittedFont(arial, caption, room, &form));
            }
    }
}

} // namespace
