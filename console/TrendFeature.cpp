/*
 * Turns the panels that have a probe address into menu entries, built anew on each call.
 */
#include "console/TrendFeature.h"

#include "console/ConsoleAssembly.h"

namespace probe {

std::vector<MenuEntry> TrendFeature::choices() {
    std::vector<MenuEntry> trends;
    for (int k = 0; k < Form1::kPanels; ++k) {
        if (m_assembly.trendWindows().addressShownBy(k) < 0)
            continue;
        // The action outlives the loop, so k is copied; this feature must outlive the entry.
        trends.push_back({m_assembly.form().frameDeviceCaption(k),
                          [this, k] { m_assembly.trendWindows().open(k); },
                          {},
                          {}});
    }
    // A lone entry without an action keeps the list from being empty.
    if (trends.empty())
        trends.push_back({QStringLiteral("(no probe found yet: Start scans the bus)"), {}, {}, {}});
    return trends;
}

} // namespace probe
