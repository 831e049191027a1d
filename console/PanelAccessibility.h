#pragma once

namespace probe {

// What a screen reader says of the window's panels, through Qt's accessibility:
//
//   frame      name "FT71W 0505 (#05)"         description "12.500 V\m, good read at 10:41:07"
//   lamp       name "FT71W 0505 (#05) lamp"    description "good read at 10:41:07"
//   reading    name "FT71W 0505 (#05) reading" description "12.500 V\m"
//   meter box  name "Poll FT71W 0505 (#05)"    a check box, checked while the probe is polled
//
// The lamp's part is its words (LampWords.h), none before its probe is first asked. The texts are
// made when a reader asks, from what the panel shows, so the polling loop pays nothing for them.
// Frames and panels elsewhere in the window are named by their captions.
//
// Installs the accessible interfaces of the window's frames, panels and meter switches, once per
// program; the window does it as it is built.
void InstallPanelAccessibility();

} // namespace probe
