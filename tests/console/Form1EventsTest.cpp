// Which events reach the program: the operator's clicks do, the program's own settings do not;
// the timer ticks while enabled; the first activation is reported once; a close by the window
// system is handed over instead of closing the window.
#include "WindowTestSupport.h"

#include "console/CommandButton.h"
#include "console/MaskedEdit.h"
#include "console/ThreeDButton.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

using namespace probe;
using namespace probe::test;

namespace {

class Form1Events : public testing::Test {
  protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    static void click(QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5)); }

    Form1 form;
};

TEST_F(Form1Events, MeterSwitchReportsOperatorClicksOnly) {
    constexpr int kPanel = 3;
    form.setFrameDeviceVisible(kPanel, true);
    QSignalSpy clicks(&form, &Form1::meterClicked);

    form.setChkMeterValue(kPanel, true);
    form.setChkMeterValue(kPanel, false);
    form.setChkMeterValue(kPanel, true);
    form.runPendingEvents();
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(form.chkMeterValue(kPanel));

    click(form.chkMeter(kPanel));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0), (QVariantList{kPanel, false}));
    EXPECT_FALSE(form.chkMeterValue(kPanel));

    click(form.chkMeter(kPanel));
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1), (QVariantList{kPanel, true}));

    // The template's switch, once a scan shows it, reports index 0; the click lands on the box
    // even without a caption.
    form.setChkMeterVisible(0, true);
    form.setChkMeterCaption(0, QString());
    click(form.chkMeter(0));
    ASSERT_EQ(clicks.count(), 3);
    EXPECT_EQ(clicks.at(2), (QVariantList{0, true}));
}

TEST_F(Form1Events, PortButtonsReportOperatorClicksOnly) {
    QSignalSpy clicks(&form, &Form1::optionClicked);
    for (int i : {1, 3, 0, 2}) {
        EXPECT_TRUE(form.selectOption(i));
        EXPECT_EQ(form.selectedOption(), i);
    }
    for (int outside : {-1, 4, 5}) {
        EXPECT_FALSE(form.selectOption(outside)) << outside;
        EXPECT_EQ(form.selectedOption(), 2);
    }
    form.runPendingEvents();
    EXPECT_EQ(clicks.count(), 0);

    click(form.optComm(1));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0), QVariantList{1});
    EXPECT_EQ(form.selectedOption(), 1);

    // A click on the button already selected is reported as well: the port is opened again.
    click(form.optComm(1));
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1), QVariantList{1});
    EXPECT_EQ(form.selectedOption(), 1);
}

TEST_F(Form1Events, StartAndExitReportTheirClicks) {
    QSignalSpy start(&form, &Form1::startClicked);
    QSignalSpy exit(&form, &Form1::exitClicked);
    click(form.cmdStart());
    EXPECT_EQ(start.count(), 1);
    EXPECT_EQ(exit.count(), 0);
    click(form.cmdExit());
    EXPECT_EQ(start.count(), 1);
    EXPECT_EQ(exit.count(), 1);
}

TEST_F(Form1Events, PendingClicksRunInRunPendingEvents) {
    form.setFrameDeviceVisible(5, true);
    QSignalSpy meter(&form, &Form1::meterClicked);
    QWidget& box = form.chkMeter(5);
    const QPointF at(5, 5);
    const QPointF global = box.mapToGlobal(at);
    QCoreApplication::postEvent(&box, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                      Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(&box, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                      Qt::LeftButton, Qt::NoButton, {}));
    EXPECT_EQ(meter.count(), 0);
    form.runPendingEvents();
    ASSERT_EQ(meter.count(), 1);
    EXPECT_EQ(meter.at(0), (QVariantList{5, true}));
}

TEST_F(Form1Events, TimerTicksWhileEnabledAndReEnablingDoesNotRestartIt) {
    QSignalSpy ticks(&form, &Form1::timerTick);
    form.setTimerLevEnabled(true);
    EXPECT_TRUE(form.timerLevEnabled());
    ASSERT_TRUE(ticks.wait(5000));

    // Once the interval has partly run, enabling again leaves the time left as it was.
    QTimer& timer = form.timerLev();
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer.remainingTime() < 150; }, 5000));
    form.setTimerLevEnabled(true);
    EXPECT_LT(timer.remainingTime(), 150);

    form.setTimerLevEnabled(false);
    EXPECT_FALSE(form.timerLevEnabled());
    EXPECT_FALSE(timer.isActive());
}

// The menu is wanted by a right click on any control (the window, a panel, a button, an address
// field, which shows no text menu of its own), and by the keyboard's menu key and Shift+F10; a
// left click wants nothing.
TEST_F(Form1Events, RightClickMenuKeyAndShiftF10WantTheMenu) {
    form.setFrameDeviceVisible(2, true);
    QSignalSpy wanted(&form, &Form1::menuRequested);
    for (QWidget* on :
         {static_cast<QWidget*>(&form), static_cast<QWidget*>(&form.pnlField(2)),
          static_cast<QWidget*>(&form.cmdStart()), static_cast<QWidget*>(&form.masked1(0)),
          static_cast<QWidget*>(&form.masked1(1))}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                on->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(on, &event);
    }
    EXPECT_EQ(wanted.count(), 5);
    EXPECT_EQ(wanted.at(1).at(0).toPoint(), form.pnlField(2).mapToGlobal(QPoint(4, 4)));
    EXPECT_TRUE(form.findChildren<QMenu*>().isEmpty()) << "a text field's own menu";
    click(form.cmdExit());
    form.activateWindow();
    QTest::keyClick(&form, Qt::Key_Menu);
    QTest::keyClick(&form, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&form, Qt::Key_F10); // F10 alone is not the menu's
    EXPECT_EQ(wanted.count(), 7);
    // And from the keyboard with an address field's focus, where typing goes on as before.
    form.masked1(0).setFocus();
    QTest::keyClick(&form.masked1(0), Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&form.masked1(0), Qt::Key_Menu);
    EXPECT_EQ(wanted.count(), 9);
    EXPECT_EQ(wanted.last().at(0).toPoint(),
              form.masked1(0).mapToGlobal(form.masked1(0).rect().center()));
}

TEST(Form1Activation, FirstActivationIsReportedOnce) {
    Form1 form;
    QSignalSpy activated(&form, &Form1::firstActivated);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(activated.count(), 1);

    // Another window takes the focus and gives it back.
    Form1 other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(Form1Events, WindowSystemCloseIsHandedToTheProgram) {
    QSignalSpy requests(&form, &Form1::closeRequested);
    QCloseEvent fromWindowSystem;
    QSpontaneKeyEvent::setSpontaneous(&fromWindowSystem);
    // notify() delivers it as it is; sendEvent() would mark it as the program's own.
    QCoreApplication::instance()->notify(&form, &fromWindowSystem);
    EXPECT_FALSE(fromWindowSystem.isAccepted());
    EXPECT_EQ(requests.count(), 1);
    EXPECT_TRUE(form.isVisible());

    // The program's own close() closes it.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(requests.count(), 1);
}

} // namespace
