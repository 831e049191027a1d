#pragma once

#include "console/Form1.h"
#include "console/LabGrid.h"
#include "console/LabStatusStrip.h"
#include "readings/LevelRead.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace probe {

class ConsoleAssembly;
class LabCard;
class LabWords;

// The lab view: the same window FORM1, its controls, its handlers and its event points, laid out
// for a bench monitor or a wall screen ([display] layout=lab). The window can be resized and
// maximised; the panels fill it in as many columns as make their readings largest (ChooseLabGrid),
// in the order of their slots, each reading as large as its field allows (LabPanel: at least a
// quarter of the panel's height); the controls along the bottom of the classic window stand in a
// bar at the bottom, a little larger; a status strip across the top says how the port, the
// recording, the broker, the instrument server and the alarms stand (LabStatusStrip). Each panel
// says in words below its reading what its colours say: a failed read, a probe switched off, its
// alarm ("ALARM > 10 V/m"), and an alarm over that nobody acknowledged.
//
// Nothing of the handlers changes: they read and write the design's places and sizes as ever
// (Form1 keeps them, KeptDesign), clicks on the boxes, Start, the ports and Exit are the same
// controls' own, and the polling loop repaints what it always repaints. The view places the
// controls when the window's size changes and when a scan shows or hides a panel, never while
// the loop polls; its words follow each read as an output of readings, set only when they change.
// The window keeps a least size (each arrangement sets it): the strip's words whole, the bar's
// controls side by side with the status line at its design width, and one readable panel.
// Made, it lays the window out; destroyed, it hands the window back to its design, pixel for pixel.
class LabView final : public QObject, public FormArrangement, public ReadingOutput {
  public:
    LabView(ConsoleAssembly& assembly, std::vector<StripItem> strip);
    ~LabView() override;
    LabView(const LabView&) = delete;
    LabView& operator=(const LabView&) = delete;

    void arrange() override;
    void levelRead(const LevelRead& read) override;
    void scanEnded(const std::vector<ScannedProbe>& probes) override;

    LabStatusStrip& strip() const { return *m_strip; }
    // The words under panel k's reading now.
    QString panelWords(int panel) const;
    // The grid of the last arrangement.
    const LabGrid& grid() const { return m_grid; }

  private:
    // The address panel k shows (-1: none), as the meter boxes find it.
    int addressOf(int panel) const;
    void showWords(int panel);
    ReadingShape readingShape(const QFont& font) const;
    // Places the strip, the bar and the panels in the window's size; gives the window's least
    // size for them: the strip's words whole, the bar's controls side by side, one readable panel.
    QSize place();
    // Gives the bar's least width.
    int placeBottomControls(const QRect& bar, double scale);

    ConsoleAssembly& m_assembly;
    Form1& m_form;
    QPalette m_classicPalette;
    LabStatusStrip* m_strip = nullptr;
    std::array<LabCard*, Form1::kPanels> m_cards{};
    std::array<LabWords*, Form1::kPanels> m_words{};
    // How each panel's latest read ended: its words say a failed read or a switch-off.
    struct LastRead {
        ReadStatus status;
        int failCount;
    };
    std::array<std::optional<LastRead>, Form1::kPanels> m_last{};
    LabGrid m_grid;
    bool m_arranging = false;
};

// The lab view's colours, as the lab board has them (board/board.css), so that a bench looks
// alike on the console and on the board.
namespace lab {
inline const QColor kBackground{0x0e, 0x12, 0x16};
inline const QColor kCard{0x18, 0x20, 0x28};
inline const QColor kTile{0x22, 0x2b, 0x35};
inline const QColor kText{0xe8, 0xed, 0xf2};
inline const QColor kMuted{0x8c, 0x99, 0xa6};
inline const QColor kLine{0x2c, 0x36, 0x40};
inline const QColor kBar{0x0a, 0x0d, 0x10};
inline const QColor kFailed{0xe5, 0x39, 0x35};
inline const QColor kOff{0x61, 0x61, 0x61};
inline const QColor kOnState{0x12, 0x12, 0x12}; // text on the alarms' colours
} // namespace lab

} // namespace probe
