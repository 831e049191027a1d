/*
 * Lays the main form out as a grid of cards, with a status strip above and a bar of controls
 * below, and words each panel's state under its reading. The constructor swaps the palette, adds
 * its own widgets and registers for readings and alarm changes; the destructor undoes this.
 * arrange() places everything from the form's size and its kept design, never from an earlier
 * placing. levelRead() and scanEnded() update the last result by panel slot, and showWords()
 * combines it with the polling flag and the alarm into words and border.
 */
#include "console/LabView.h"

#include "console/AlarmColours.h"
#include "console/BgrColor.h"
#include "console/CaptionFit.h"
#include "console/CommandButton.h"
#include "console/ConsoleAssembly.h"
#include "console/MaskedEdit.h"
#include "console/PlainLabel.h"
#include "console/StatusBox.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDFrame.h"
#include "console/ThreeDPanel.h"
#include "values/DisplayUnit.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace probe {

namespace {

constexpr int kMargin = 10;      // round the panels' area and the bar
constexpr int kBarGap = 12;      // between the controls of the bar
constexpr double kCorner = 6;    // the cards' and the words' round corners
constexpr int kRaisedBorder = 4; // a card's border while its alarm is raised
constexpr int kOverBorder = 2;   // ... and while one that is over waits to be acknowledged
const QSize kLabSize{1280, 800}; // the window's size as the lab view first lays it out
// The least panel the window keeps room for: its caption, its words and a reading of some 20
// pixels' digits.
const QSize kLeastPanel{220, 110};

// Starts from the application's palette, so roles not set here keep its colours.
QPalette LabPalette() {
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, lab::kBackground);
        p.setColor(group, QPalette::WindowText, lab::kText);
        p.setColor(group, QPalette::Base, lab::kBar);
        p.setColor(group, QPalette::AlternateBase, lab::kCard);
        p.setColor(group, QPalette::Text, lab::kText);
        p.setColor(group, QPalette::Button, lab::kTile);
        p.setColor(group, QPalette::ButtonText, lab::kText);
        p.setColor(group, QPalette::Light, QColor(0x3a, 0x46, 0x52));
        p.setColor(group, QPalette::Midlight, lab::kLine);
        p.setColor(group, QPalette::Mid, QColor(0x1c, 0x24, 0x2d));
        p.setColor(group, QPalette::Dark, QColor(0x05, 0x08, 0x0a));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0x1f, 0x5f, 0xa8));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    // Greyed text (a stale reading) stands on the paler colours of a stale state.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x4a, 0x55, 0x60));
    // Must follow the first loop, whose Active colours it copies: a disabled control keeps its
    // surface and just its text turns grey.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    return p;
}

// At least 1, since Qt refuses a pixel size of zero or less.
QFont PixelFont(QFont font, int pixels, bool bold) {
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

QRect Scaled(const QRect& r, double f) {
    return {static_cast<int>(std::lround(r.x() * f)), static_cast<int>(std::lround(r.y() * f)),
            static_cast<int>(std::lround(r.width() * f)),
            static_cast<int>(std::lround(r.height() * f))};
}

} // namespace

// A panel's card: the rounded tile behind its lamp, reading and box, with the frame's caption
// (the probe's identity and address) at its top, and a border in the colour of an alarm raised,
// or of one over that waits to be acknowledged. It lies under the panel's controls and lets
// every click through to them.
class LabCard final : public QWidget {
  public:
    explicit LabCard(ThreeDFrame& frame) : QWidget(&frame), m_frame(frame) {
        setObjectName(QStringLiteral("LabCard"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The caption's text is not handed over: paintEvent() reads it from the frame, so this stores
    // just its place and font.
    void setCaptionPlace(const QRect& place, const QFont& font) {
        m_captionPlace = place;
        m_captionFont = font;
        update();
    }
    // No colour means the thin plain line. An unchanged border returns early, as showWords() calls
    // this at each reading.
    void setBorder(std::optional<QColor> colour, int width) {
        if (m_border == colour && m_borderWidth == width)
            return;
        m_border = colour;
        m_borderWidth = width;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Fills the corners that the rounded tile leaves free.
        p.fillRect(rect(), lab::kBackground);
        p.setRenderHint(QPainter::Antialiasing);
        const int width = m_border ? m_borderWidth : 1;
        // A pen draws half its width to each side of the path. A border of 4 is therefore moved in
        // by 2, or its outer half would be cut off at the widget's edge.
        const QRectF box =
            QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0);
        p.setPen(QPen(m_border.value_or(lab::kLine), width));
        p.setBrush(lab::kCard);
        p.drawRoundedRect(box, kCorner, kCorner);
        const QString caption = m_frame.caption();
        if (caption.isEmpty() || m_captionPlace.isEmpty())
            return;
        p.setPen(lab::kText);
        p.setFont(m_fit.fontFor(m_captionFont, caption, m_captionPlace.size(), this));
        p.drawText(m_captionPlace, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }

  private:
    ThreeDFrame& m_frame;
    QRect m_captionPlace;
    QFont m_captionFont;
    std::optional<QColor> m_border;
    int m_borderWidth = 1;
    CaptionFit m_fit;
};

// The words under a panel's reading: what its colours say ("ALARM > 10 V/m", "FAILED READ, 2 in
// a row"), on the colour of the state they name, drawn smaller where they would not fit.
class LabWords final : public QWidget {
  public:
    explicit LabWords(QWidget& frame) : QWidget(&frame) {
        setObjectName(QStringLiteral("LabWords"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QString& text() const { return m_text; }
    // `fill` behind them, or none with an outline in `ink`.
    void say(const QString& text, std::optional<QColor> fill, const QColor& ink) {
        // The same words in the same colours cost no repaint, though they are said again at each
        // reading.
        if (text == m_text && fill == m_fill && ink == m_ink)
            return;
        m_text = text;
        m_fill = fill;
        m_ink = ink;
        setAccessibleName(text);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Without words nothing is drawn, and the card shows through.
        if (m_text.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel in, half of the outline's pen of 2, so the outline is not cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_fill) {
            p.setPen(Qt::NoPen);
            p.setBrush(*m_fill);
        } else {
            p.setPen(QPen(m_ink, 2));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(box, kCorner, kCorner);
        const QRect room = rect().adjusted(height() / 3, 2, -height() / 3, -2);
        p.setPen(m_ink);
        p.setFont(m_fit.fontFor(font(), m_text, room.size(), this));
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

  private:
    QString m_text;
    std::optional<QColor> m_fill;
    QColor m_ink;
    CaptionFit m_fit;
};

// The classic palette is copied before the body replaces it, for the destructor to put back.
LabView::LabView(ConsoleAssembly& assembly, std::vector<StripItem> strip)
    : m_assembly(assembly), m_form(assembly.form()), m_classicPalette(m_form.palette()) {
    m_form.setPalette(LabPalette());
    m_strip = new LabStatusStrip(std::move(strip), &m_form);
    for (int i = 0; i < Form1::kPanels; ++i) {
        ThreeDFrame& frame = m_form.frameDevice(i);
        m_cards[i] = new LabCard(frame);
        // Beneath the controls the frame already has, which would otherwise be covered by the
        // card.
        m_cards[i]->lower();
        m_words[i] = new LabWords(frame);
    }
    connect(&m_form, &Form1::meterClicked, this, [this](int panel, bool) { showWords(panel); });
    // Both numbers are checked before use: the address before it indexes Devices, and the slot
    // because a device may have no panel.
    m_assembly.alarms().setPanelChanged([this](int address) {
        // The strip's count of alarms to acknowledge follows at once, not at its next second.
        m_strip->refresh();
        if (address >= 0 && address < kDeviceEntries)
            if (const int slot = m_assembly.state().Devices[address].Slot;
                slot >= 0 && slot < kPanels)
                showWords(slot);
    });
    // From here on readings can arrive; the cards and words that levelRead() writes to exist by
    // now.
    m_assembly.console().addReadingOutput(*this);

    // Equal least and greatest sizes mean a window of fixed size. This is read before
    // arrangeWith(), because arrange() sets a least size of its own and would spoil the test.
    const bool designSize = m_form.minimumSize() == m_form.maximumSize();
    m_form.arrangeWith(this);
    if (designSize) {
        QSize size = kLabSize;
        // At most nine tenths of the free screen: 1366 x 768 gives a window of 1229 x 691.
        if (const QScreen* screen = m_form.screen())
            size = size.boundedTo(screen->availableGeometry().size() * 0.9);
        m_form.resize(size);
    }
    // A child added to a window that is already on show stays hidden until it is shown itself.
    m_strip->show();
    for (int i = 0; i < Form1::kPanels; ++i) {
        m_cards[i]->show();
        m_words[i]->show();
        showWords(i);
    }
}

// The callbacks go first, since they use the strip and the words deleted below. Those widgets are
// children of the form and would outlive this view if they were not deleted here.
LabView::~LabView() {
    m_assembly.console().removeReadingOutput(*this);
    m_assembly.alarms().setPanelChanged({});
    m_form.arrangeWith(nullptr);
    delete m_strip;
    for (int i = 0; i < Form1::kPanels; ++i) {
        delete m_cards[i];
        delete m_words[i];
    }
    m_form.setPalette(m_classicPalette);
}

// Gives the text's width and the digits' height per pixel of font size, so that the grid can work
// out a font size by division.
ReadingShape LabView::readingShape(const QFont& font) const {
    // A reading of the unit shown, as wide as the widest of its kind.
    const DisplayUnit unit = m_assembly.alarms().unit();
    const QString sample =
        QStringLiteral("-000.000  ") +
        (unit == DisplayUnit::VoltsPerMetre ? QStringLiteral("V\\m") : DisplayUnitText(unit));
    constexpr int kProbe = 100;
    // Measured at 100 pixels, which keeps the effect of rounding small: a sample 560 wide there
    // gives 5.6 per pixel.
    const QFontMetricsF metrics(PixelFont(font, kProbe, true), &m_form);
    return {metrics.horizontalAdvance(sample) / kProbe,
            metrics.tightBoundingRect(QStringLiteral("0123456789")).height() / kProbe};
}

// Places everything, then sets the least size that came out. Where that makes the window grow, the
// first placing was for the old size and is done again. The flag keeps the resize this causes from
// starting a nested run.
void LabView::arrange() {
    if (m_arranging)
        return; // the window's own resize, below
    m_arranging = true;
    const QSize before = m_form.size();
    const QSize least = place();
    if (least != m_form.minimumSize()) {
        m_form.setMinimumSize(least); // resizes a window smaller than that
        if (m_form.size() != before)
            place();
    }
    m_arranging = false;
}

// Places everything for the form's present size and returns the least size the window may have.
QSize LabView::place() {
    const int w = m_form.width();
    const int h = m_form.height();
    // 3.5 % of the window's height within 28 to 44: 1000 gives 35, and 1400 would give 49 but gets
    // 44.
    const int stripHeight = std::clamp(h * 35 / 1000, 28, 44);
    m_strip->setGeometry(0, 0, w, stripHeight);

    // The bar: the scan's box, the ports, the status line and Exit, as designed but larger.
    const double scale = std::clamp(h / 900.0, 1.0, 1.5);
    // The scale is 1 up to a height of 900 and 1.5 from 1350. At 1080 it is 1.2, so a frame
    // designed 60 high gives a bar of 72 + 20 = 92.
    const int barHeight =
        static_cast<int>(std::lround(m_form.designRect(m_form.frame3D2()).height() * scale)) +
        2 * kMargin;
    const QRect bar(0, h - barHeight, w, barHeight);
    const int barWidth = placeBottomControls(bar, scale);

    // What the strip and the bar leave, a margin in on all sides: a strip of 28 and a bar from 700
    // leave 700 - 28 - 20 = 652 in height.
    const QRect area(kMargin, stripHeight + kMargin, w - 2 * kMargin,
                     bar.top() - stripHeight - 2 * kMargin);
    std::vector<int> shown;
    // Hidden frames take no place in the grid, so the panels left over get larger readings.
    for (int i = 0; i < Form1::kPanels; ++i)
        if (!m_form.frameDevice(i).isHidden())
            shown.push_back(i);
    // The design's font, not the field's present one, which an earlier placing has resized. The
    // first panel's stands for all in choosing the grid.
    const QFont readingFont = m_form.keptFont(m_form.pnlField(0));
    const ReadingShape shape = readingShape(readingFont);
    m_grid = ChooseLabGrid(static_cast<int>(shown.size()), area.size(), shape);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // k is the place in the grid, i the panel's own number: with panels 0 and 2 shown, panel 2
        // stands in place 1.
        const int i = shown[k];
        const QRect place = m_grid.place(static_cast<int>(k), area);
        const LabPanel panel = LabPanel::For(place.size(), shape);
        m_form.frameDevice(i).setGeometry(place);
        // The card and the parts below are placed relative to their frame, so they start at 0, 0
        // and not at the grid's corner.
        m_cards[i]->setGeometry(0, 0, place.width(), place.height());
        m_cards[i]->setCaptionPlace(panel.caption,
                                    PixelFont(m_form.font(), panel.captionPixels, true));
        m_form.pnlFlag(i).setGeometry(panel.lamp);
        ThreeDCheck& meter = m_form.chkMeter(i);
        meter.setFont(PixelFont(m_form.font(), panel.captionPixels * 4 / 5, true));
        meter.setText(QStringLiteral("On"));
        meter.setGeometry(panel.meter);
        ThreeDPanel& field = m_form.pnlField(i);
        // Family and style come from the design; the size is the one the panel's field can hold.
        field.setFont(PixelFont(m_form.keptFont(field), panel.readingPixels, true));
        field.setGeometry(panel.field);
        m_words[i]->setFont(PixelFont(m_form.font(), panel.wordsPixels, true));
        m_words[i]->setGeometry(panel.words);
        m_form.keepReadingClear(i);
    }
    // The least window: the strip's words whole, the bar's controls side by side, one panel.
    return {std::max({m_strip->sizeHint().width(), barWidth, kLeastPanel.width() + 2 * kMargin}),
            stripHeight + 2 * kMargin + kLeastPanel.height() + barHeight};
}

// Scales and places the bar's controls, and returns the width at which they fit side by side with
// the status line as wide as designed.
int LabView::placeBottomControls(const QRect& bar, double scale) {
    // Size and font are taken from the design at each call. Taken from the control itself, the
    // scale would be applied again at every resize.
    const auto scaled = [&](QWidget& control) {
        QFont f = m_form.keptFont(control);
        f.setPointSizeF(f.pointSizeF() * scale);
        control.setFont(f);
        const QRect r = Scaled(m_form.designRect(control), scale);
        control.resize(r.size());
        return r;
    };
    // For controls within a box: their scaled place counts from the box's corner, so they follow
    // it wherever it is put.
    const auto inside = [&](QWidget& control) { control.move(scaled(control).topLeft()); };
    const int top = bar.top() + kMargin;
    int left = bar.left() + kMargin;
    // The boxes go side by side from the left; afterwards `left` is where the status line begins.
    for (ThreeDFrame* box : {&m_form.frame3D2(), &m_form.frame3D3()}) {
        scaled(*box);
        box->move(left, top);
        left += box->width() + kBarGap;
    }
    inside(m_form.cmdStart());
    for (int i = 0; i < Form1::kAddressFields; ++i) {
        inside(m_form.masked1(i));
        inside(m_form.label1(i));
    }
    for (int i = 0; i < Form1::kPortButtons; ++i)
        inside(m_form.optComm(i));
    CommandButton& exit = m_form.cmdExit();
    scaled(exit);
    exit.move(bar.right() - kMargin - exit.width(), bar.center().y() - exit.height() / 2);
    StatusBox& status = m_form.txtStatus();
    scaled(status);
    // The status line gets what is left between the boxes and Exit, or no width if they meet. The
    // returned sum swaps that room for the designed width: a bar of 1260 with 700 left and 300
    // designed needs 860.
    status.setGeometry(left, bar.center().y() - status.height() / 2,
                       std::max(0, exit.x() - kBarGap - left), status.height());
    // The status line no narrower than designed (scaled): its words are the scan's and the loop's.
    return bar.width() - (exit.x() - kBarGap - left) +
           Scaled(m_form.designRect(status), scale).width();
}

// The way back from a panel to its device, by a search through the scanned range. Address 0 is
// never tried, and -1 means that no device there has this slot.
int LabView::addressOf(int panel) const {
    const ConsoleState& state = m_assembly.state();
    for (int a = std::max<int>(1, state.StartAddr); a <= state.StopAddr && a < kDeviceEntries; ++a)
        if (state.Devices[a].Slot == panel)
            return a;
    return -1;
}

// Readings of devices without a panel are passed over. The result is kept by slot, as showWords()
// may be called later for an alarm, without a reading at hand.
void LabView::levelRead(const LevelRead& read) {
    if (read.address < 0 || read.address >= kDeviceEntries)
        return;
    const int slot = m_assembly.state().Devices[read.address].Slot;
    if (slot < 0 || slot >= Form1::kPanels)
        return;
    m_last[slot] = LastRead{read.status, read.failCount};
    showWords(slot);
}

void LabView::scanEnded(const std::vector<ScannedProbe>&) {
    // The results are kept by slot, and after a scan a slot may belong to another probe, which
    // must not inherit a failure.
    m_last.fill(std::nullopt);
    for (int i = 0; i < Form1::kPanels; ++i)
        showWords(i);
}

QString LabView::panelWords(int panel) const {
    return m_words.at(panel)->text();
}

// Builds the panel's words and colours anew from its device, its last read and its alarm. An
// alarm's words and colours go before those of a read failure. A panel without a device ends with
// no words and the thin border, which clears what stood there.
void LabView::showWords(int panel) {
    if (panel < 0 || panel >= Form1::kPanels)
        return;
    const int address = addressOf(panel);
    QStringList words;
    std::optional<QColor> fill;
    QColor ink = lab::kText;
    std::optional<QColor> border;
    int borderWidth = 1;
    if (address >= 0) {
        const DeviceRec& e = m_assembly.state().Devices[address];
        const std::optional<LastRead>& last = m_last[panel];
        QString trouble;
        // Not polled has two causes: the last read may have switched the device off after its
        // failures, or polling is off without such a read.
        if (!e.Polling)
            trouble =
                last && last->status == ReadStatus::Off
                    ? QStringLiteral("SWITCHED OFF after %1 failed reads").arg(last->failCount)
                    : QStringLiteral("OFF, not polled");
        else if (last && last->status == ReadStatus::Failed)
            trouble = last->failCount > 1
                          ? QStringLiteral("FAILED READ, %1 in a row").arg(last->failCount)
                          : QStringLiteral("FAILED READ");
        if (!trouble.isEmpty()) {
            words << trouble;
            fill = e.Polling ? lab::kFailed : lab::kOff;
            ink = Qt::white;
        }
        const ConsoleAlarms::PanelAlarm alarm = m_assembly.alarms().panelAlarm(address);
        if (!alarm.words.isEmpty()) {
            // The alarm goes first: "ALARM > 10 V/m  ·  FAILED READ, 2 in a row".
            words.prepend(alarm.words);
            if (alarm.state && *alarm.state != AlarmState::Normal) {
                const QColor colour = colorFromBgr(*AlarmColour(*alarm.state));
                // Replaces the colour a failed read may have set above; that failure is then told
                // by its words alone.
                fill = colour;
                ink = lab::kOnState;
                // A state that is not normal but not raised either colours the words and leaves
                // the border to the test below.
                if (IsRaised(*alarm.state)) {
                    border = colour;
                    borderWidth = kRaisedBorder;
                }
            } else if (alarm.unacknowledged && !fill) {
                // An alarm that is over, with no trouble to show: no fill, so say() draws the
                // words and their outline in the alarm's colour.
                ink = colorFromBgr(*AlarmColour(*alarm.unacknowledged));
            }
            // A raised alarm has its wide border by now and keeps it; the narrower one is for a
            // panel where nothing is raised but something waits.
            if (alarm.unacknowledged && !border) {
                border = colorFromBgr(*AlarmColour(*alarm.unacknowledged));
                borderWidth = kOverBorder;
            }
        }
    }
    // Both calls compare with what they show, so a reading that changes nothing repaints nothing.
    m_words[panel]->say(words.join(QStringLiteral("  ·  ")), fill, ink);
    m_cards[panel]->setBorder(border, borderWidth);
}

} // namespace probe
