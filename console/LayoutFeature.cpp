/*
 * Switches the window's layout by making or destroying the LabView, whose presence is the sole
 * record of which layout shows. The constructor lays out the saved one without saving again. Later
 * choices come through choose(), which lays out first and saves after.
 */
#include "console/LayoutFeature.h"

#include "console/ConsoleAssembly.h"
#include "console/LabView.h"

namespace probe {

QString DisplayLayoutText(DisplayLayout layout) {
    return layout == DisplayLayout::Lab ? QStringLiteral("Lab view")
                                        : QStringLiteral("Classic window");
}

LayoutFeature::LayoutFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                             std::function<std::vector<StripItem>()> strip)
    : m_assembly(assembly), m_settings(settings), m_strip(std::move(strip)) {
    lay(m_settings.saved().display.layout);
}

// Defined here, where LabView is a complete type, as unique_ptr needs to delete it.
LayoutFeature::~LayoutFeature() = default;

DisplayLayout LayoutFeature::layout() const {
    return m_labView ? DisplayLayout::Lab : DisplayLayout::Classic;
}

QString LayoutFeature::state() const {
    return DisplayLayoutText(layout());
}

std::vector<MenuEntry> LayoutFeature::choices() {
    std::vector<MenuEntry> layouts;
    for (const DisplayLayout l : {DisplayLayout::Classic, DisplayLayout::Lab})
        layouts.push_back({DisplayLayoutText(l), [this, l] { choose(l); }, {}, {}});
    return layouts;
}

void LayoutFeature::choose(DisplayLayout chosen) {
    if (chosen == layout())
        return;
    lay(chosen);
    // If saving fails, the new layout still shows, while saved() keeps the old value.
    if (m_settings.save({{QStringLiteral("display/layout"), DisplayLayoutSetting(chosen)}}))
        m_settings.saved().display.layout = chosen;
}

void LayoutFeature::lay(DisplayLayout chosen) {
    // The strip's items are asked for anew each time a view is made.
    if (chosen == DisplayLayout::Lab && !m_labView)
        m_labView = std::make_unique<LabView>(m_assembly, m_strip());
    else if (chosen == DisplayLayout::Classic)
        m_labView.reset();
}

} // namespace probe
