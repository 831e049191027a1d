#pragma once

#include "console/KeptDesign.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

namespace probe {

class CommandButton;
class MaskedEdit;
class PlainLabel;
class StatusBox;
class ThreeDCheck;
class ThreeDFrame;
class ThreeDOption;
class ThreeDPanel;

// Codes of the window's MousePointer. Any other code is kept and read back, and shows the normal
// pointer.
enum PointerCode : int {
    kPointerNormal = 0,
    kPointerArrow = 1,
    kPointerBusy = 11, // the hourglass: a scan is running
};

// A layout of the window's controls other than the design's (the lab view, LabView.h).
class FormArrangement {
  public:
    virtual ~FormArrangement() = default;
    // Places the controls where this layout wants them: called when the window's size changed
    // and when a device panel was shown or hidden.
    virtual void arrange() = 0;
};

// The console's one window, FORM1: 42 device panels (frame, lamp, reading field, meter switch;
// panel 0 is the template the others are copied from), the scan-range box, the port buttons,
// Exit, the status line and the polling timer TimerLev. It holds no program logic: start-up, the
// scan and the polling loop drive it through the operations below and handle its signals.
//
// Places and sizes are in twips (see Twips.h for the rounding); reading one back gives what the
// control really took. Colours are 0xBBGGRR. An index outside its array is a programming error
// and throws std::out_of_range.
class Form1 : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPanels = 42;
    static constexpr int kPortButtons = 4;
    static constexpr int kAddressFields = 2;

    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The window. Width is the client area's width; the height stays as the design gives it.
    QString caption() const;
    void setCaption(const QString& caption);
    float formWidth() const;
    void setFormWidth(float twips);
    float formHeight() const;
    int mousePointer() const { return m_mousePointer; }
    void setMousePointer(int code);
    // Brings the window on screen up to date now, without running other events: whatever changed
    // since the last paint is painted.
    void repaintNow();
    // Runs every pending event (clicks, timer ticks, paints) and returns.
    void runPendingEvents();

    QString statusText() const;
    void setStatusText(const QString& text);

    // Device panel i: FrameDevice(i) with PnlFlag(i), PnlField(i) and ChkMeter(i) inside.
    float frameDeviceLeft(int i) const;
    void setFrameDeviceLeft(int i, float twips);
    float frameDeviceTop(int i) const;
    void setFrameDeviceTop(int i, float twips);
    float frameDeviceWidth(int i) const;
    void setFrameDeviceWidth(int i, float twips);
    float frameDeviceHeight(int i) const;
    void setFrameDeviceHeight(int i, float twips);
    bool frameDeviceVisible(int i) const;
    void setFrameDeviceVisible(int i, bool visible);
    QString frameDeviceCaption(int i) const;
    void setFrameDeviceCaption(int i, const QString& caption);

    float pnlFieldWidth(int i) const;
    void setPnlFieldWidth(int i, float twips);
    float pnlFieldHeight(int i) const;
    void setPnlFieldHeight(int i, float twips);
    float pnlFieldFontSize(int i) const;
    void setPnlFieldFontSize(int i, float points);
    QString pnlFieldFontName(int i) const;
    void setPnlFieldFontName(int i, const QString& family);
    QString pnlFieldCaption(int i) const;
    void setPnlFieldCaption(int i, const QString& caption);
    // The reading field's tooltip, shown as written (what the probe's correction table did), and
    // its mark: the caption in italics while it shows a reading that its table could not correct.
    QString pnlFieldToolTip(int i) const;
    void setPnlFieldToolTip(int i, const QString& words);
    bool pnlFieldMarked(int i) const;
    void setPnlFieldMarked(int i, bool marked);

    float pnlFlagLeft(int i) const;
    void setPnlFlagLeft(int i, float twips);
    std::uint32_t pnlFlagBackColor(int i) const;
    void setPnlFlagBackColor(int i, std::uint32_t bgr);

    float chkMeterLeft(int i) const;
    void setChkMeterLeft(int i, float twips);
    QString chkMeterCaption(int i) const;
    void setChkMeterCaption(int i, const QString& caption);
    // Visible is the switch's own flag: true while its frame is hidden means it shows with it.
    bool chkMeterVisible(int i) const;
    void setChkMeterVisible(int i, bool visible);
    bool chkMeterValue(int i) const;
    // Setting the value from the program emits no meterClicked().
    void setChkMeterValue(int i, bool value);
    // The switch ticks itself again later (its tick greyed meanwhile): see ThreeDCheck.
    void setChkMeterComingBack(int i, bool comingBack);

    // Sizes the template panel 0 for a display scale (2, 1 or 0.5): frame scale x 3315 wide,
    // reading field scale x 2415 x 1.1 wide in scale x 18 points showing "----", the lamp 400 and
    // the switch 700 (scale above 1, caption "On") or 400 (caption empty) twips short of the width
    // the frame really took. Heights, tops, the font name and the switch's visibility stay.
    void ScalePanel(float scale);
    // Copies panel src's sizes, fonts and captions to panel dst: frame width and height; reading
    // field width, height, font size, font name and caption; switch left; lamp left; switch
    // caption. Nothing else.
    void CopyPanel(int dst, int src);

    // Masked1(0) holds the start address, Masked1(1) the stop address. A position left empty reads
    // as the prompt "_" (see MaskedEdit).
    QString masked1Text(int i) const;
    void setMasked1Text(int i, const QString& text);

    // Selects OptComm(index) as the program does: no optionClicked(). False, and nothing changes,
    // for an index outside 0 to 3.
    bool selectOption(int index);
    int selectedOption() const; // -1 while none is selected

    // The tooltip of OptComm(index) names the device its port opens, or while the port's last
    // opening failed, why (naming the device as well). Nothing changes for an index outside 0
    // to 3; an empty trouble puts the device back.
    void setPortDevice(int index, const QString& device);
    void setPortTrouble(int index, const QString& trouble);

    // Another layout places the controls (the lab view): from now on the design's places, sizes,
    // the reading fields' fonts and the meter boxes' captions are kept apart (KeptDesign), read
    // and written by the operations above as before, while `arrangement` places the widgets
    // whenever the window's size changes or a panel is shown or hidden; the window may be
    // resized. Null: every control back to its design, the window to its design's size.
    void arrangeWith(FormArrangement* arrangement);
    FormArrangement* arrangement() const { return m_arrangement; }
    // The design's place of a control in pixels, and its font, wherever another layout shows it.
    QRect designRect(const QWidget& control) const { return m_design.rect(control); }
    QFont keptFont(const QWidget& control) const { return m_design.font(control); }
    // Where the lamp or the switch stands over the reading field of panel i (at scale 0.5 both
    // cover its last 15 pixels), the field's caption keeps to the part left of them, so that no
    // reading ends under the box. The setters call it; a layout that places the panel's controls
    // itself calls it once they stand.
    void keepReadingClear(int i);

    // TimerLev: 200 ms, precise, disabled at start. Enabling it while it runs does not restart the
    // interval. Its ticks keep coming while a tick's handler runs pending events; the handler
    // must not start its loop a second time inside itself.
    bool timerLevEnabled() const { return m_timerLev.isActive(); }
    void setTimerLevEnabled(bool enabled);

    // The controls themselves, for wiring (tooltips of the port buttons) and for tests.
    ThreeDFrame& frameDevice(int i) const { return *m_frameDevice.at(i); }
    ThreeDPanel& pnlFlag(int i) const { return *m_pnlFlag.at(i); }
    ThreeDPanel& pnlField(int i) const { return *m_pnlField.at(i); }
    ThreeDCheck& chkMeter(int i) const { return *m_chkMeter.at(i); }
    ThreeDOption& optComm(int i) const { return *m_optComm.at(i); }
    MaskedEdit& masked1(int i) const { return *m_masked1.at(i); }
    CommandButton& cmdStart() const { return *m_cmdStart; }
    CommandButton& cmdExit() const { return *m_cmdExit; }
    StatusBox& txtStatus() const { return *m_txtStatus; }
    QTimer& timerLev() { return m_timerLev; }
    ThreeDFrame& frame3D2() const { return *m_frame3D2; }
    ThreeDFrame& frame3D3() const { return *m_frame3D3; }
    PlainLabel& label1(int i) const { return *m_label1.at(i); }
    // The device panel that `control` is part of (its frame, lamp, reading field or meter
    // switch), or -1. Safe while the window is still being built.
    int devicePanelOf(const QWidget* control) const;

  signals:
    void startClicked();
    void exitClicked();
    void optionClicked(int index);
    // By the operator only: a click that toggled ChkMeter(index) to value.
    void meterClicked(int index, bool value);
    // A double-click with the left button on the reading field PnlField(index). A single click
    // on it does nothing.
    void readingDoubleClicked(int index);
    void timerTick();
    // Once in a run: when the window first becomes the active window.
    void firstActivated();
    // The window system asks to close the window. The window stays open; the program decides.
    // (A close() by the program itself does close it.)
    void closeRequested();
    // A right click on the window, the menu key or Shift+F10: the menu is wanted at `globalPos`.
    void menuRequested(const QPoint& globalPos);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildDevicePanel(int i);
    void buildBottomControls();
    // Every control of the design: the panels' and those along the bottom.
    std::vector<QWidget*> designedControls() const;

    std::array<ThreeDFrame*, kPanels> m_frameDevice{};
    std::array<ThreeDPanel*, kPanels> m_pnlFlag{};
    std::array<ThreeDPanel*, kPanels> m_pnlField{};
    std::array<ThreeDCheck*, kPanels> m_chkMeter{};
    std::array<ThreeDOption*, kPortButtons> m_optComm{};
    std::array<QString, kPortButtons> m_portDevice;
    std::array<MaskedEdit*, kAddressFields> m_masked1{};
    std::array<PlainLabel*, kAddressFields> m_label1{};
    CommandButton* m_cmdExit = nullptr;
    CommandButton* m_cmdStart = nullptr;
    ThreeDFrame* m_frame3D2 = nullptr;
    ThreeDFrame* m_frame3D3 = nullptr;
    StatusBox* m_txtStatus = nullptr;
    QTimer m_timerLev;
    int m_mousePointer = kPointerNormal;
    bool m_activated = false;
    KeptDesign m_design;
    FormArrangement* m_arrangement = nullptr;
    QSize m_designSize; // the window's client area as the design has it, while arranged
};

} // namespace probe
