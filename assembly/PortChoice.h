#pragma once

#include "assembly/UiHooks.h"
#include "link/Link.h"
#include "link/PortOpening.h"

#include <cstdint>

namespace probe {

// Tells the operator how an opening went, in the console's words: for every port tried why it
// did not open (or that it did), then "COMM PORT n  Not Available" or "No COMM PORTs Available"
// in a box that also says why (UiHooks::portMessageBox), or "COMM ID n NOT VALID" (which ends
// the program); an opened port selects its option button (ports 5 to 9 have none).
void TellPortOpening(UiHooks& ui, const PortOpening& opening, std::int16_t portNo);

// The console's routine: opens the port (OpenPort) and tells how it went. Both programs call it.
void OpenCommPort(Link link, UiHooks& ui, std::int16_t& portNo, std::int16_t portNamed);

} // namespace probe
