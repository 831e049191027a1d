/*
 * Builds the console's window from places given in twips, 42 device panels above the scan range,
 * the port buttons, the status line and Exit, and lets the program read and set the controls by
 * index. What the operator does leaves as signals, while a box or port button set by the program
 * emits none of them. When a FormArrangement is in force it lays out the window, and the size and
 * layout accessors go on speaking of the design, kept in m_design and m_designSize until
 * arrangeWith(nullptr) puts it back.
 */
#include "console/Form1.h"

#include "console/CommandButton.h"
#include "console/Fonts.h"
#include "console/MaskedEdit.h"
#include "console/PanelAccessibility.h"
#include "console/PlainLabel.h"
#include "console/StatusBox.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDFrame.h"
#include "console/ThreeDPanel.h"
#include "console/Twips.h"
#include "console/WindowIcon.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>

namespace probe {

namespace {

// The window design, in twips.
constexpr float kClientWidth = 6885;
constexpr float kClientHeight = 8820;

struct Place {
    float left, top, width, height;
};

// A tooltip renders text that looks like markup as rich text; a port's device and the reason it
// would not open (which names whatever process holds it) come from outside and are shown as
// written.
QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

void place(QWidget& w, const Place& p) {
    setTwipsGeometry(w, p.left, p.top, p.width, p.height);
}

// The template panel and the 41 panels copied from it.
constexpr Place kTemplateFrame{120, 60, 6585, 1245};
constexpr Place kTemplateLamp{6060, 240, 255, 195};
constexpr Place kTemplateField{150, 330, 5505, 825};
constexpr Place kTemplateSwitch{5790, 600, 675, 195};
constexpr Place kFirstCopyFrame{2490, 3150, 3315, 1125};
constexpr Place kCopyFrame{2460, 3330, 3315, 1125};
constexpr Place kCopyLamp{2880, 240, 255, 195};
constexpr Place kCopyField{150, 330, 2415, 645};
constexpr Place kCopySwitch{2610, 600, 675, 195};
constexpr double kReadingPoints = 18;

// ScalePanel's measures of the template at scale 1.
constexpr float kScaleFrameWidth = 3315;
constexpr float kScaleFieldWidth = 2415;
constexpr double kScaleFieldStretch = 1.1;
constexpr float kScaleFontPoints = 18;
constexpr float kLampInset = 400;         // lamp left: this short of the frame's right edge
constexpr float kWideSwitchInset = 700;   // switch left above scale 1, room for "On"
constexpr float kNarrowSwitchInset = 400; // switch left at scale 1 or less, box only

const QString kDeviceCaption = QStringLiteral("Device#");
const QString kNoReading = QStringLiteral("----");
const QString kSwitchCaption = QStringLiteral("On");

constexpr std::chrono::milliseconds kTimerLevInterval{200};

// The object name of one control of an indexed group: indexed("ChkMeter", 3) gives "ChkMeter(3)".
QString indexed(const char* name, int i) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    installFontSubstitutions();
    InstallPanelAccessibility();
    setObjectName(QStringLiteral("FORM1"));
    setFont(designFont(kSansSerifFont, kSmallFontPoints, true));
    setWindowIcon(probe::windowIcon());
    // A twip is 1/1440 inch, so at 96 DPI 15 twips make a pixel and the window is 459 by 588
    // pixels. The size is fixed until arrangeWith lifts the limits.
    setFixedSize(twipsToPixels(kClientWidth, logicalDpiX()),
                 twipsToPixels(kClientHeight, logicalDpiY()));

    for (int i = 0; i < kPanels; ++i)
        buildDevicePanel(i);
    buildBottomControls();

    m_timerLev.setObjectName(QStringLiteral("TimerLev"));
    m_timerLev.setTimerType(Qt::PreciseTimer);
    m_timerLev.setInterval(kTimerLevInterval);
    // The timer is only set up here; it runs once setTimerLevEnabled(true) is called.
    connect(&m_timerLev, &QTimer::timeout, this, &Form1::timerTick);

    // The keyboard's way to the menu: the menu key, or Shift+F10, at the control with the focus.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        // With no focused control the menu opens at the middle of the window. The position is in
        // global coordinates, as it is for a right click, so one signal serves both ways.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
            const QWidget* at = focusWidget() ? focusWidget() : this;
            emit menuRequested(at->mapToGlobal(at->rect().center()));
        });
    }
}

Form1::~Form1() = default;

// Makes panel i: a frame with the lamp, the reading field and the switch as its children, so their
// places count from the frame's corner and hiding the frame hides all four. Panel 0 is the
// template, larger and with an Arial reading.
void Form1::buildDevicePanel(int i) {
    const bool isTemplate = i == 0;
    const QFont smallBold = designFont(kSansSerifFont, kSmallFontPoints, true);

    auto* frame = new ThreeDFrame(this);
    frame->setObjectName(indexed("FrameDevice", i));
    frame->setFont(smallBold);
    frame->setCaption(kDeviceCaption);
    // Panels 2 to 41 all start on the same spot. They are hidden at first, and setFrameDeviceLeft
    // and setFrameDeviceTop move them to where they belong.
    place(*frame, isTemplate ? kTemplateFrame : i == 1 ? kFirstCopyFrame : kCopyFrame);

    auto* lamp = new ThreeDPanel(frame);
    lamp->setObjectName(indexed("PnlFlag", i));
    lamp->setFont(smallBold);
    place(*lamp, isTemplate ? kTemplateLamp : kCopyLamp);

    auto* field = new ThreeDPanel(frame);
    field->setObjectName(indexed("PnlField", i));
    field->setFont(designFont(isTemplate ? kArialFont : kSansSerifFont, kReadingPoints, true));
    field->setCaption(kNoReading);
    place(*field, isTemplate ? kTemplateField : kCopyField);
    field->installEventFilter(this); // its double-click is told as readingDoubleClicked

    auto* meter = new ThreeDCheck(frame);
    meter->setObjectName(indexed("ChkMeter", i));
    meter->setFont(smallBold);
    meter->setText(kSwitchCaption);
    place(*meter, isTemplate ? kTemplateSwitch : kCopySwitch);
    // clicked comes from the operator's click and not from setChecked, so setChkMeterValue does
    // not come back as meterClicked. A caller that wants the click's effect as well must call the
    // handler itself, as ConsoleInstrument::switchPolling does.
    connect(meter, &QAbstractButton::clicked, this,
            [this, i](bool value) { emit meterClicked(i, value); });

    // The lamp and the switch stand above the reading field, which reaches under them at scale 0.5.
    lamp->raise();
    meter->raise();

    // At the start only the template's frame is shown, without its switch; of the copies the whole
    // frame is hidden, while their switches are not hidden themselves and appear with the frame.
    if (isTemplate)
        meter->hide();
    else
        frame->hide();

    m_frameDevice[i] = frame;
    m_pnlFlag[i] = lamp;
    m_pnlField[i] = field;
    m_chkMeter[i] = meter;
}

void Form1::buildBottomControls() {
    const QFont smallRegular = designFont(kSansSerifFont, kSmallFontPoints, false);
    // Buttons, labels, address fields and the status line take the window's font, also inside the
    // scan box, whose own font is regular.
    const QFont windowFont = font();

    m_cmdExit = new CommandButton(this);
    m_cmdExit->setObjectName(QStringLiteral("CmdExit"));
    m_cmdExit->setFont(windowFont);
    m_cmdExit->setText(QStringLiteral("Exit"));
    place(*m_cmdExit, {4140, 8370, 1695, 375});
    connect(m_cmdExit, &QAbstractButton::clicked, this, &Form1::exitClicked);

    m_frame3D3 = new ThreeDFrame(this);
    m_frame3D3->setObjectName(QStringLiteral("Frame3D3"));
    m_frame3D3->setFont(smallRegular);
    m_frame3D3->setCaption(QStringLiteral("Serial PORT"));
    place(*m_frame3D3, {4140, 6840, 1695, 1425});
    for (int i = 0; i < kPortButtons; ++i) {
        auto* option = new ThreeDOption(m_frame3D3);
        option->setObjectName(indexed("OptComm", i));
        option->setFont(smallRegular);
        option->setText(QStringLiteral("Comm%1").arg(i + 1));
        // The buttons stand 270 twips apart, the first at 300 and the second at 570 from the top
        // of the box.
        place(*option, {240, 300.0f + 270.0f * static_cast<float>(i), 825, 195});
        connect(option, &QAbstractButton::clicked, this, [this, i] { emit optionClicked(i); });
        m_optComm[i] = option;
    }

    m_frame3D2 = new ThreeDFrame(this);
    m_frame3D2->setObjectName(QStringLiteral("Frame3D2"));
    m_frame3D2->setFont(smallRegular);
    m_frame3D2->setCaption(QStringLiteral("Automatic Scan"));
    place(*m_frame3D2, {30, 6840, 4035, 1425});

    m_cmdStart = new CommandButton(m_frame3D2);
    m_cmdStart->setObjectName(QStringLiteral("CmdStart"));
    m_cmdStart->setFont(windowFont);
    m_cmdStart->setText(QStringLiteral("Start"));
    place(*m_cmdStart, {2790, 360, 1125, 435});
    connect(m_cmdStart, &QAbstractButton::clicked, this, &Form1::startClicked);

    const std::array<float, kAddressFields> rowTop{390, 750};
    const std::array<QString, kAddressFields> labelText{QStringLiteral("Start @"),
                                                        QStringLiteral("Stop @")};
    for (int i = kAddressFields - 1; i >= 0; --i) {
        m_masked1[i] = new MaskedEdit(m_frame3D2);
        m_masked1[i]->setObjectName(indexed("Masked1", i));
        m_masked1[i]->setFont(windowFont);
        place(*m_masked1[i], {960, rowTop[i], 405, 285});
    }
    for (int i = kAddressFields - 1; i >= 0; --i) {
        m_label1[i] = new PlainLabel(labelText[i], m_frame3D2);
        m_label1[i]->setObjectName(indexed("Label1", i));
        m_label1[i]->setFont(windowFont);
        place(*m_label1[i], {180, rowTop[i], 675, 255});
    }

    m_txtStatus = new StatusBox(this);
    m_txtStatus->setObjectName(QStringLiteral("TxtStatus"));
    m_txtStatus->setFont(windowFont);
    m_txtStatus->setText(QStringLiteral("......."));
    place(*m_txtStatus, {60, 8340, 4005, 360});

    // The keyboard walks the range, Start, the ports and Exit; it starts in the start address.
    QWidget::setTabOrder(m_masked1[0], m_masked1[1]);
    QWidget::setTabOrder(m_masked1[1], m_cmdStart);
    // setTabOrder puts its second control right after its first, so `previous` has to move along.
    // With m_cmdStart as the first each time, the ports would be walked from last to first.
    QWidget* previous = m_cmdStart;
    for (ThreeDOption* option : m_optComm) {
        QWidget::setTabOrder(previous, option);
        previous = option;
    }
    QWidget::setTabOrder(previous, m_cmdExit);
    m_masked1[0]->setFocus();
}

// --- the window ---------------------------------------------------------------------------------

QString Form1::caption() const {
    return windowTitle();
}
void Form1::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

// Under an arrangement the real window has whatever size the operator gave it, so the design's
// width is answered instead; formHeight does the same.
float Form1::formWidth() const {
    if (m_arrangement)
        return pixelsToTwips(m_designSize.width(), logicalDpiX());
    return twipsWidth(*this);
}

// Under an arrangement the new width is only remembered. It takes effect when arrangeWith(nullptr)
// fixes the window to m_designSize.
void Form1::setFormWidth(float twips) {
    if (m_arrangement)
        m_designSize.setWidth(twipsToPixels(twips, logicalDpiX()));
    else
        setFixedWidth(twipsToPixels(twips, logicalDpiX()));
}

float Form1::formHeight() const {
    if (m_arrangement)
        return pixelsToTwips(m_designSize.height(), logicalDpiY());
    return twipsHeight(*this);
}

// The code is kept even when it has no cursor of its own here. It is more than a picture:
// ConsoleInstrument reads kPointerBusy back as the sign that a scan is running.
void Form1::setMousePointer(int code) {
    m_mousePointer = code;
    switch (code) {
    case kPointerBusy:
        setCursor(Qt::WaitCursor);
        break;
    case kPointerArrow:
        setCursor(Qt::ArrowCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

// Delivers only the update requests already posted to this window. Clicks, timers and queued calls
// stay in the queue, so unlike runPendingEvents it lets no input handler run in the middle of the
// caller's work.
void Form1::repaintNow() {
    // Every control asks for a paint when it changes; painting just those requests gives the same
    // picture as painting the whole window, at a fraction of the cost: the polling loop calls this
    // three times per probe, and the whole window with 42 panels takes 5 to 15 ms.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

// Handles what is pending and returns without waiting for more. Clicks, timer ticks and the calls
// ConsoleInstrument queues all run inside this call, so a caller must expect the device table and
// the controls to have changed when it returns.
void Form1::runPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString Form1::statusText() const {
    return m_txtStatus->text();
}
void Form1::setStatusText(const QString& text) {
    m_txtStatus->setText(text);
}

// --- device panels ------------------------------------------------------------------------------

float Form1::frameDeviceLeft(int i) const {
    // Places, sizes and reading fonts of the panels go through m_design, not straight to the
    // widget, so that the program goes on working with the design's values while an arrangement
    // lays out the controls.
    return m_design.left(frameDevice(i));
}
void Form1::setFrameDeviceLeft(int i, float twips) {
    m_design.setLeft(frameDevice(i), twips);
}
float Form1::frameDeviceTop(int i) const {
    return m_design.top(frameDevice(i));
}
void Form1::setFrameDeviceTop(int i, float twips) {
    m_design.setTop(frameDevice(i), twips);
}
float Form1::frameDeviceWidth(int i) const {
    return m_design.width(frameDevice(i));
}
void Form1::setFrameDeviceWidth(int i, float twips) {
    m_design.setWidth(frameDevice(i), twips);
}
float Form1::frameDeviceHeight(int i) const {
    return m_design.height(frameDevice(i));
}
void Form1::setFrameDeviceHeight(int i, float twips) {
    m_design.setHeight(frameDevice(i), twips);
}
bool Form1::frameDeviceVisible(int i) const {
    // isHidden is the frame's own state. isVisible would also be false for a shown frame as long
    // as the window itself is not on the screen.
    return !frameDevice(i).isHidden();
}
void Form1::setFrameDeviceVisible(int i, bool visible) {
    const bool wasHidden = frameDevice(i).isHidden();
    frameDevice(i).setVisible(visible);
    // Only a real change lays the window out again; showing a frame that is already shown costs no
    // new arrangement.
    if (m_arrangement && frameDevice(i).isHidden() != wasHidden)
        m_arrangement->arrange();
}
QString Form1::frameDeviceCaption(int i) const {
    return frameDevice(i).caption();
}
void Form1::setFrameDeviceCaption(int i, const QString& caption) {
    frameDevice(i).setCaption(caption);
}

float Form1::pnlFieldWidth(int i) const {
    return m_design.width(pnlField(i));
}
void Form1::setPnlFieldWidth(int i, float twips) {
    m_design.setWidth(pnlField(i), twips);
    // The field's right edge has moved, so the room that the lamp and the switch leave the reading
    // is measured again. Each setter that moves one of the three horizontally, or changes the
    // field's size, has to do this.
    keepReadingClear(i);
}
float Form1::pnlFieldHeight(int i) const {
    return m_design.height(pnlField(i));
}
void Form1::setPnlFieldHeight(int i, float twips) {
    m_design.setHeight(pnlField(i), twips);
    keepReadingClear(i);
}
float Form1::pnlFieldFontSize(int i) const {
    return static_cast<float>(m_design.font(pnlField(i)).pointSizeF());
}
void Form1::setPnlFieldFontSize(int i, float points) {
    QFont f = m_design.font(pnlField(i));
    f.setPointSizeF(points);
    m_design.setFont(pnlField(i), f);
}
QString Form1::pnlFieldFontName(int i) const {
    return m_design.font(pnlField(i)).family();
}
void Form1::setPnlFieldFontName(int i, const QString& family) {
    QFont f = m_design.font(pnlField(i));
    f.setFamily(family);
    m_design.setFont(pnlField(i), f);
}
QString Form1::pnlFieldCaption(int i) const {
    return pnlField(i).caption();
}
void Form1::setPnlFieldCaption(int i, const QString& caption) {
    pnlField(i).setCaption(caption);
}
QString Form1::pnlFieldToolTip(int i) const {
    return pnlField(i).toolTip();
}
void Form1::setPnlFieldToolTip(int i, const QString& words) {
    pnlField(i).setToolTip(PlainToolTip(words));
}
bool Form1::pnlFieldMarked(int i) const {
    return pnlField(i).font().italic();
}
// The mark is italic type, set on the widget's current font and not through m_design, so the
// family and size it is drawn with stay. An unchanged mark returns early and sets no font.
void Form1::setPnlFieldMarked(int i, bool marked) {
    if (pnlFieldMarked(i) == marked)
        return;
    QFont f = pnlField(i).font();
    f.setItalic(marked);
    pnlField(i).setFont(f);
}

float Form1::pnlFlagLeft(int i) const {
    return m_design.left(pnlFlag(i));
}
void Form1::setPnlFlagLeft(int i, float twips) {
    m_design.setLeft(pnlFlag(i), twips);
    keepReadingClear(i);
}
std::uint32_t Form1::pnlFlagBackColor(int i) const {
    return pnlFlag(i).backColor();
}
void Form1::setPnlFlagBackColor(int i, std::uint32_t bgr) {
    pnlFlag(i).setBackColor(bgr);
}

float Form1::chkMeterLeft(int i) const {
    return m_design.left(chkMeter(i));
}
void Form1::setChkMeterLeft(int i, float twips) {
    m_design.setLeft(chkMeter(i), twips);
    keepReadingClear(i);
}
QString Form1::chkMeterCaption(int i) const {
    return m_design.text(chkMeter(i));
}
void Form1::setChkMeterCaption(int i, const QString& caption) {
    m_design.setText(chkMeter(i), caption);
}
bool Form1::chkMeterVisible(int i) const {
    return !chkMeter(i).isHidden();
}
void Form1::setChkMeterVisible(int i, bool visible) {
    chkMeter(i).setVisible(visible);
}
bool Form1::chkMeterValue(int i) const {
    return chkMeter(i).isChecked();
}
void Form1::setChkMeterComingBack(int i, bool comingBack) {
    chkMeter(i).setComingBack(comingBack);
}
void Form1::setChkMeterValue(int i, bool value) {
    chkMeter(i).setChecked(value);
}

// Sizes the template panel alone; CopyPanel carries the result to the others. Scale 2 asks for a
// frame of 6630 twips and a 36-point reading, puts the lamp 400 twips short of the frame's right
// edge and the switch 700 short, with its "On". Scale 1 itself counts as narrow: the switch is 400
// short and has no caption.
void Form1::ScalePanel(float scale) {
    setFrameDeviceWidth(0, scale * kScaleFrameWidth);
    // At scale 0.5 this is 1207.5 stretched to 1328.25 twips. From its left edge at 150 the field
    // then ends at about 1478, past the lamp at about 1257, which is the overlap keepReadingClear
    // makes room for.
    const float fieldWidth =
        static_cast<float>(static_cast<double>(scale * kScaleFieldWidth) * kScaleFieldStretch);
    setPnlFieldWidth(0, fieldWidth);
    setPnlFieldFontSize(0, scale * kScaleFontPoints);
    setPnlFieldCaption(0, kNoReading);
    // The lamp and the switch follow the width the frame took, not the width it was asked for.
    const float frameWidth = frameDeviceWidth(0);
    setPnlFlagLeft(0, frameWidth - kLampInset);
    if (scale > 1) {
        setChkMeterLeft(0, frameWidth - kWideSwitchInset);
        setChkMeterCaption(0, kSwitchCaption);
    } else {
        setChkMeterLeft(0, frameWidth - kNarrowSwitchInset);
        setChkMeterCaption(0, QString());
    }
}

// Copies what ScalePanel sets and also the heights and the font's name. The place of the frame,
// its visibility, the lamp's colour and the switch's state stay the panel's own. Tops need no
// copying: lamp, field and switch have the same ones in the template and the copies (240, 330 and
// 600).
void Form1::CopyPanel(int dst, int src) {
    setFrameDeviceWidth(dst, frameDeviceWidth(src));
    setFrameDeviceHeight(dst, frameDeviceHeight(src));
    setPnlFieldWidth(dst, pnlFieldWidth(src));
    setPnlFieldHeight(dst, pnlFieldHeight(src));
    setPnlFieldFontSize(dst, pnlFieldFontSize(src));
    setPnlFieldFontName(dst, pnlFieldFontName(src));
    setPnlFieldCaption(dst, pnlFieldCaption(src));
    setChkMeterLeft(dst, chkMeterLeft(src));
    setPnlFlagLeft(dst, pnlFlagLeft(src));
    setChkMeterCaption(dst, chkMeterCaption(src));
}

// Gives the field a right margin so that its text ends before the leftmost control standing over
// it. With a field from x 10 to 110, a lamp at 90 and a switch at 80 that both overlap it,
// clearUpTo ends at 80 and the margin is 30 pixels; with no overlap it is 0. Only geometry counts,
// so a hidden switch takes its room too. The three are children of one frame, so their coordinates
// compare directly.
void Form1::keepReadingClear(int i) {
    ThreeDPanel& field = pnlField(i);
    const QRect place = field.geometry();
    int clearUpTo = place.x() + place.width();
    const std::array<const QWidget*, 2> standingOver{&pnlFlag(i), &chkMeter(i)};
    for (const QWidget* over : standingOver)
        if (over->geometry().intersects(place))
            clearUpTo = std::min(clearUpTo, over->x());
    field.setContentsMargins(0, 0, place.x() + place.width() - clearUpTo, 0);
}

// The controls whose design m_design keeps when an arrangement begins. A new control that an
// arrangement may move belongs in this list, or restore() has nothing to put back for it.
std::vector<QWidget*> Form1::designedControls() const {
    std::vector<QWidget*> controls;
    for (int i = 0; i < kPanels; ++i)
        controls.insert(controls.end(),
                        {m_frameDevice[i], m_pnlFlag[i], m_pnlField[i], m_chkMeter[i]});
    controls.insert(controls.end(), {m_cmdExit, m_frame3D3, m_frame3D2, m_cmdStart, m_txtStatus});
    controls.insert(controls.end(), m_optComm.begin(), m_optComm.end());
    controls.insert(controls.end(), m_masked1.begin(), m_masked1.end());
    controls.insert(controls.end(), m_label1.begin(), m_label1.end());
    return controls;
}

void Form1::arrangeWith(FormArrangement* arrangement) {
    if (arrangement == m_arrangement)
        return;
    // The design is recorded only on the way from no arrangement to the first one. On a change
    // from one arrangement to another the controls already stand where the old one put them, and
    // recording them then would lose the design.
    if (!m_arrangement) {
        m_designSize = size();
        m_design.keep(designedControls());
        // setFixedSize had set both limits to the design's size; they must be lifted before the
        // window can take another size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    m_arrangement = arrangement;
    if (m_arrangement) {
        m_arrangement->arrange();
        return;
    }
    // A maximized or full-screen window has to go back to its normal state before it is given a
    // fixed size.
    if (isMaximized() || isFullScreen())
        showNormal();
    // Geometry first, margins after it: keepReadingClear measures the controls where they stand
    // now. m_arrangement is already null, so the resize below does not start another layout.
    m_design.restore();
    for (int i = 0; i < kPanels; ++i)
        keepReadingClear(i);
    setFixedSize(m_designSize);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_arrangement)
        m_arrangement->arrange();
}

// Tells which panel a control belongs to, by comparing it with the panel's four widgets; a child
// inside one of them is not matched. None is -1, since 0 is the template panel.
int Form1::devicePanelOf(const QWidget* control) const {
    if (!control)
        return -1;
    for (int i = 0; i < kPanels; ++i)
        if (control == m_frameDevice[i] || control == m_pnlFlag[i] || control == m_pnlField[i] ||
            control == m_chkMeter[i])
            return i;
    return -1;
}

// --- the bottom controls ------------------------------------------------------------------------

QString Form1::masked1Text(int i) const {
    return masked1(i).maskedText();
}
void Form1::setMasked1Text(int i, const QString& text) {
    masked1(i).setMaskedText(text);
}

bool Form1::selectOption(int index) {
    if (index < 0 || index >= kPortButtons)
        return false;
    // Checks the button without emitting optionClicked, which follows a click only.
    m_optComm[index]->setChecked(true);
    return true;
}

// The index counts from 0, so Comm1 is index 0. The device is also remembered, because
// setPortTrouble covers it in the tooltip and an empty trouble brings it back.
void Form1::setPortDevice(int index, const QString& device) {
    if (index < 0 || index >= kPortButtons)
        return;
    m_portDevice[index] = device;
    m_optComm[index]->setToolTip(PlainToolTip(device));
}

void Form1::setPortTrouble(int index, const QString& trouble) {
    if (index < 0 || index >= kPortButtons)
        return;
    m_optComm[index]->setToolTip(PlainToolTip(trouble.isEmpty() ? m_portDevice[index] : trouble));
}

int Form1::selectedOption() const {
    for (int i = 0; i < kPortButtons; ++i)
        if (m_optComm[i]->isChecked())
            return i;
    return -1;
}

// Starting a QTimer that runs begins its interval anew. Enabling it again more often than every
// 200 ms would then keep it from ever ticking, so an active timer is left alone.
void Form1::setTimerLevEnabled(bool enabled) {
    if (!enabled)
        m_timerLev.stop();
    else if (!m_timerLev.isActive())
        m_timerLev.start();
}

// --- window events ------------------------------------------------------------------------------

bool Form1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        // Set before the signal goes out: a message box opened by a receiver makes the window
        // active again when it closes, and that must not count as a second first time.
        m_activated = true;
        emit firstActivated();
    }
    return handled;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The filter is installed on the reading fields in buildDevicePanel, and the field's
        // position in the array is its panel's number. Returning true keeps the double-click from
        // the field itself; other buttons and events pass on.
        const auto field = std::find(m_pnlField.begin(), m_pnlField.end(), watched);
        if (field != m_pnlField.end()) {
            emit readingDoubleClicked(static_cast<int>(field - m_pnlField.begin()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
    // A right click on any control that has no menu of its own comes here.
    emit menuRequested(event->globalPos());
}

void Form1::closeEvent(QCloseEvent* event) {
    // Only the window system's request (a spontaneous event) is turned over to the program.
    if (!event->spontaneous()) {
        event->accept();
        return;
    }
    // Refused first, so the window stays open whatever the receivers of closeRequested do; ending
    // the program is up to them. A close() called by the program is not spontaneous and has been
    // accepted above.
    event->ignore();
    emit closeRequested();
}

} // namespace probe
