// The status line paints itself and keeps the pictures of its texts; it must look exactly as the
// read-only edit field it replaced: centred text on the button face inside the sunken edge, to
// the pixel.
#include "WindowTestSupport.h"

#include "console/StatusBox.h"
#include "console/SunkenEdit.h"

#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

using namespace probe;
using namespace probe::test;

namespace {

// The status line as it used to be: an edit field, read-only, its text centred, its base the
// button face.
class EditFieldStatus : public SunkenEdit {
  public:
    explicit EditFieldStatus(QWidget* parent) : SunkenEdit(parent) {
        setAlignment(Qt::AlignCenter);
        setReadOnly(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        setPalette(pal);
    }
};

int differentPixels(QWidget& a, QWidget& b) {
    const QImage x = a.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage y = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return -1;
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row);
    return n;
}

TEST(StatusLine, LooksAsTheReadOnlyEditFieldItReplaced) {
    Form1 form;
    StatusBox& status = form.txtStatus();
    EditFieldStatus edit(&form);
    edit.setFont(status.font());
    const QSize design = status.size();

    // In order: what the program writes, then text too long for a narrow field, which scrolls
    // to its end from where the text before it left off.
    const QString texts[] = {
        QStringLiteral("......."),
        QStringLiteral("Reading Version ") + QString(20, u' '),
        QStringLiteral("Version Read"),
        QStringLiteral("Clearing 01") + QString(9, u' '),
        QStringLiteral("Found  4 Device(s)") + QString(20, u' '),
        QStringLiteral("Getting From 05") + QString(9, u' '),
        QString(20, u' '),
        QString(),
        QStringLiteral("iiiiWWWW"),
        QString(80, u'X'),
        QString(200, u'i'),
        QStringLiteral("Found") + QString(100, u' ') + QStringLiteral("x"),
        QString(48, u'W') + QStringLiteral("."),
    };
    const auto showAll = [&](const char* pass, QSize size) {
        for (const QString& text : texts) {
            status.setText(text);
            edit.setText(text);
            EXPECT_EQ(differentPixels(status, edit), 0)
                << pass << ", " << size.width() << "x" << size.height() << " \""
                << text.toStdString() << "\"";
        }
    };
    // Each text twice: drawn, then again as the control keeps it.
    for (const QSize size : {design, QSize(120, 19), QSize(design.width(), 40), QSize(300, 12)}) {
        status.resize(size);
        edit.resize(size);
        showAll("first", size);
        showAll("again", size);
    }
    QFont larger = status.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    status.setFont(larger);
    edit.setFont(larger);
    showAll("in a larger font", status.size());
}

// Between two texts it has kept, the status line repaints only the columns where either has ink;
// what the window then shows must still be exactly the new text's picture.
TEST(StatusLine, ChangesBetweenKeptTextsRepaintOnlyTheirInkAndLeaveNoTrace) {
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    StatusBox& status = form.txtStatus();

    struct PaintRects : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent*>(e)->rect());
            return false;
        }
    } painted;
    status.installEventFilter(&painted);

    const QString texts[] = {
        QStringLiteral("Getting From 05") + QString(9, u' '),
        QStringLiteral("Getting From 100") + QString(9, u' '),
        QString(20, u' '),
        QStringLiteral("Found 42 Device(s)") + QString(20, u' '),
        QStringLiteral("W"),
        QStringLiteral("fjfjfjfjfjfj"), // glyphs that reach beyond their advance
        QString(),
    };
    const auto onScreen = [&] {
        const QImage window = form.screen()->grabWindow(form.winId()).toImage();
        return window.copy(QRect(status.mapTo(&form, QPoint(0, 0)), status.size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    for (int round = 0; round < 2; ++round)
        for (const QString& text : texts) {
            painted.rects.clear();
            status.setText(text);
            form.repaintNow();
            ASSERT_EQ(painted.rects.size(), 1u) << text.toStdString();
            // The first round draws every text whole; the second finds them all kept.
            if (round == 1) {
                EXPECT_LT(painted.rects[0].width(), status.width()) << text.toStdString();
            }
            const QImage whole = status.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(onScreen(), whole)
                << "round " << round << " \"" << text.toStdString() << "\"";
        }
}

} // namespace
