// The window operations that start-up, the scan and the polling loop call, read back through the
// widgets they act on.
#include "WindowTestSupport.h"

#include "QStringPrinting.h"
#include "console/MaskedEdit.h"
#include "console/MessageBox.h"
#include "console/StatusBox.h"
#include "console/ThreeDButton.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace probe;
using namespace probe::test;

namespace {

TEST(Form1Window, MousePointerCodesShowTheirPointers) {
    Form1 form;
    struct Case {
        int code;
        Qt::CursorShape shape;
    };
    // The normal pointer of a window is the arrow as well; code 0 takes back the pointer set.
    for (const Case& c :
         {Case{11, Qt::WaitCursor}, Case{1, Qt::ArrowCursor}, Case{11, Qt::WaitCursor},
          Case{0, Qt::ArrowCursor}, Case{11, Qt::WaitCursor}, Case{5, Qt::ArrowCursor}}) {
        // Code 11 comes before each of the others, so that every arrow is a real change from the
        // wait pointer. Code 5 reads back as 5 although it shows the plain arrow.
        form.setMousePointer(c.code);
        EXPECT_EQ(form.mousePointer(), c.code);
        EXPECT_EQ(form.cursor().shape(), c.shape) << c.code;
    }
}

TEST(Form1Window, WidthChangesTheClientWidthOnly) {
    Form1 form;
    // Read once before the loop, so a height that drifts a little with each change of width would
    // be noticed too.
    const float height = form.formHeight();
    const double dpi = form.logicalDpiX();
    for (float width : {7000.0f, 3615.0f, 10357.5f}) {
        form.setFormWidth(width);
        // At 96 DPI 10357.5 twips are 690.5 pixels; the window takes 691 and reports 10365, not
        // the number it was given.
        EXPECT_FLOAT_EQ(form.formWidth(), took(width, dpi)) << width;
        EXPECT_EQ(form.width(), twipsToPixels(width, dpi));
        EXPECT_FLOAT_EQ(form.formHeight(), height);
    }
}

TEST(Form1Window, CaptionAndStatusLine) {
    Form1 form;
    // The leading space belongs to the caption and has to survive, as do the 20 trailing spaces of
    // the status text below: neither setter may trim.
    form.setCaption(QStringLiteral(" QRX HK42 FT71W DEMO SW 1.0 04/2013"));
    EXPECT_EQ(form.windowTitle(), " QRX HK42 FT71W DEMO SW 1.0 04/2013");
    EXPECT_EQ(form.caption(), form.windowTitle());

    const QString reading = QStringLiteral("Reading Version ") + QString(20, u' ');
    form.setStatusText(reading);
    EXPECT_EQ(form.statusText(), reading);
    EXPECT_EQ(form.txtStatus().text(), reading);
}

TEST(Form1Window, AddressFieldsReadPromptsWhereLeftEmpty) {
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Case {
        const char* set;
        const char* read;
    };
    // The mask has two places: "7" fills the first and leaves a prompt in the second, and the
    // third digit of "123" finds no place and is dropped.
    for (const Case& c :
         {Case{"01", "01"}, Case{"10", "10"}, Case{"", "__"}, Case{"7", "7_"}, Case{"123", "12"}}) {
        form.setMasked1Text(1, QString::fromLatin1(c.set));
        EXPECT_EQ(form.masked1Text(1), c.read) << c.set;
    }

    // Typed by the operator: letters are refused, a digit typed into the second place leaves the
    // first empty.
    MaskedEdit& start = form.masked1(0);
    start.setFocus();
    form.setMasked1Text(0, QString());
    // The cursor is set by hand because typing starts where it stands. The refused "x" does not
    // move it, so "4" still lands in the first place.
    start.setCursorPosition(0);
    QTest::keyClicks(&start, QStringLiteral("x4"));
    EXPECT_EQ(form.masked1Text(0), "4_");
    form.setMasked1Text(0, QString());
    start.setCursorPosition(1);
    QTest::keyClicks(&start, QStringLiteral("9"));
    EXPECT_EQ(form.masked1Text(0), "_9");
}

TEST(Form1Window, LampShowsItsColourInRedGreenBlueOrder) {
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Case {
        std::uint32_t bgr;
        QColor shown;
    };
    for (const Case& c : {Case{0x00FF00, QColor(0, 255, 0)}, Case{0xC0C0C0, QColor(192, 192, 192)},
                          Case{0x0000FF, QColor(255, 0, 0)}, Case{0x804020, QColor(32, 64, 128)}}) {
        // The lowest byte is red: 0x804020 is blue 128, green 64 and red 32. Green and grey look
        // the same in either byte order, so only the red and the mixed case would reveal a swap.
        form.setPnlFlagBackColor(0, c.bgr);
        EXPECT_EQ(form.pnlFlagBackColor(0), c.bgr);
        const QImage image = form.pnlFlag(0).grab().toImage();
        // The centre keeps clear of any border drawn along the edge of the lamp.
        const QPoint centre = image.rect().center();
        EXPECT_EQ(image.pixelColor(centre), c.shown) << std::hex << c.bgr;
    }
}

TEST(Form1Window, RepaintNowPaintsWithoutRunningEvents) {
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Counts the paint events that reach the field. Returning false passes each event on, so the
    // field is still painted.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Installed once the window is exposed, so paints from before that are not counted.
    form.pnlField(0).installEventFilter(&counter);
    bool timerRan = false;
    // A timer of zero fires as soon as events are processed, so it shows whether repaintNow() ran
    // any. It fires in runPendingEvents() afterwards, which proves that it was due all along.
    QTimer::singleShot(0, &form, [&] { timerRan = true; });

    form.setPnlFieldCaption(0, QStringLiteral("12.500  V\\m"));
    form.repaintNow();
    EXPECT_GE(counter.paints, 1);
    EXPECT_FALSE(timerRan);
    form.runPendingEvents();
    EXPECT_TRUE(timerRan);
}

TEST(Form1Window, DesignFontsAreDrawnByMetricCompatibleFaces) {
    if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
        GTEST_SKIP() << "Liberation Sans is not installed";
    Form1 form;
    // QFontInfo names the face really used, QFont the one asked for. The field is therefore drawn
    // in Liberation Sans while its font still says "Arial", the name that callers read back.
    EXPECT_EQ(QFontInfo(form.font()).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(form.pnlField(0).font()).family(), "Liberation Sans");
    EXPECT_EQ(form.pnlField(0).font().family(), "Arial");
}

// The message box is modal: inspect it from inside its own event loop, then press OK.
struct SeenBox {
    // Stays false when the timer found no message box, which the test checks before it trusts the
    // other members.
    bool seen = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The type that QList::size() returns, so the braced assignment in showAndClose() needs no
    // narrowing conversion.
    QList<QAbstractButton*>::size_type buttons = 0;
    QMessageBox::StandardButtons standard;
    Qt::TextFormat format = Qt::AutoText;
};

SeenBox showAndClose(const QString& text, MessageIcon icon) {
    SeenBox seen;
    // Has to be queued before showMessageBox(), which does not return until the box is closed; the
    // timer then fires inside the box's own event loop. Capturing by reference works because this
    // function is still waiting there.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Everything is copied before the click on OK, as the click ends the box.
        seen = {true,
                box->windowTitle(),
                box->text(),
                box->icon(),
                box->buttons().size(),
                box->standardButtons(),
                box->textFormat()};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    showMessageBox(nullptr, text, icon);
    return seen;
}

TEST(MessageBox, HasTheApplicationTitleOneOkAndTheIcon) {
    struct Case {
        MessageIcon icon;
        QMessageBox::Icon shown;
        const char* text;
    };
    for (const Case& c :
         {Case{MessageIcon::Exclamation, QMessageBox::Warning, "Start higher than stop"},
          Case{MessageIcon::Critical, QMessageBox::Critical, "COMM PORT 2  Not Available"},
          Case{MessageIcon::Critical, QMessageBox::Critical,
               "Cannot record to <h1>a&amp;b</h1>"}}) {
        const SeenBox seen = showAndClose(QString::fromLatin1(c.text), c.icon);
        ASSERT_TRUE(seen.seen) << c.text;
        EXPECT_EQ(seen.title, QCoreApplication::applicationName());
        // The name that main() gives the application. Checking it literally as well rules out two
        // empty strings that match.
        EXPECT_EQ(seen.title, "probe-console");
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.icon, c.shown);
        EXPECT_EQ(seen.buttons, 1);
        EXPECT_EQ(seen.standard, QMessageBox::Ok);
        EXPECT_EQ(seen.format, Qt::PlainText) << "markup in a text is shown as written";
    }
    // The notice that does not wait, too.
    QMessageBox* notice = showNotice(nullptr, "<h1>lost</h1>", MessageIcon::Exclamation);
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    // Nothing closes this box, since showNotice() returns at once and no event loop runs here, so
    // the test deletes it.
    delete notice;
}

// What a tooltip shows: rich text rendered, or the text itself.
QString ToolTipShown(const QString& tip) {
    // Mirrors how Qt chooses for a tooltip. "<b>bold</b> & <i>more</i>" set without escaping would
    // come out as "bold & more" and fail the comparison; a plain device path is returned
    // untouched.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// A port's device and the reason it did not open come from outside (the reason names whatever
// process holds the port, by the name it gave itself): its tooltip shows them as written.
TEST(Form1Window, APortTooltipShowsOutsideTextAsWritten) {
    Form1 form;
    for (const QString& text :
         {QStringLiteral("/dev/ttyUSB0"),
          QStringLiteral("/dev/ttyS0: busy — held by <h1>x</h1> (process 7)"),
          QStringLiteral("<b>bold</b> & <i>more</i>"), QStringLiteral("a &amp; b <br>")}) {
        // Each setter gets a button of its own, so that neither check can pass on a tooltip left
        // by the other.
        form.setPortTrouble(1, text);
        EXPECT_EQ(ToolTipShown(form.optComm(1).toolTip()), text);
        form.setPortDevice(2, text);
        EXPECT_EQ(ToolTipShown(form.optComm(2).toolTip()), text);
    }
}

} // namespace
