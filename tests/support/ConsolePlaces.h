#pragma once

// Places on the console's window design, in twips from the corner of the window's client area,
// where a test under Xvfb clicks as the operator would.
namespace probe::test {

struct TwipsPoint {
    int x;
    int y;
};

// The "Automatic Scan" frame stands at 30, 6840; in it the Start button at 2790, 360 (1125 x
// 435) and the address fields at 960, 390 and 960, 750 (405 x 285).
constexpr TwipsPoint kStartButton{30 + 2790 + 560, 6840 + 360 + 215};
constexpr TwipsPoint kStartField{30 + 960 + 200, 6840 + 390 + 140};
constexpr TwipsPoint kStopField{30 + 960 + 200, 6840 + 750 + 140};
// The "Serial PORT" frame stands at 4140, 6840; in it Comm1 at 240, 300 (825 x 195).
constexpr TwipsPoint kComm1Button{4140 + 240 + 412, 6840 + 300 + 97};
// Exit at 4140, 8370 (1695 x 375).
constexpr TwipsPoint kExitButton{4140 + 847, 8370 + 187};

// Panel k of the first column at scale 2 (a range of ten or fewer addresses): the panels stand
// 1245 + 100 apart from 60 down, 120 across.
// The on/off box: the switch at 6630 - 700 across and 600 down in its panel; the box is at its
// left.
constexpr TwipsPoint MeterBoxAtScaleTwo(int k) {
    return {120 + 5930 + 90, 60 + k * 1345 + 600 + 97};
}
// The middle of the reading field, at 150, 330 in its panel and 5313 x 825.
constexpr TwipsPoint ReadingFieldAtScaleTwo(int k) {
    return {120 + 150 + 5313 / 2, 60 + k * 1345 + 330 + 412};
}

// The window menu's entries, counted as the Down key reaches them from the top (1: the first).
enum class MenuEntryAt {
    Ports = 1,
    Record,
    Publish,
    Instrument,
    TestContext,
    Trend,
    Alarms,
    Unit,
    Layout
};

} // namespace probe::test
