#pragma once

#include "console/LabStatusStrip.h"
#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/DisplayLayout.h"

#include <functional>
#include <memory>
#include <vector>

namespace probe {

class ConsoleAssembly;
class LabView;

// Layout: the classic window (the window design, the default) or the lab view (LabView), chosen
// from a submenu, laid out at once and saved ([display] layout=) when it changed. The lab view's
// status strip shows the places `strip` gives (the menu's features' words).
class LayoutFeature final : public MenuFeature {
  public:
    LayoutFeature(ConsoleAssembly& assembly, MenuSettings& settings,
                  std::function<std::vector<StripItem>()> strip);
    ~LayoutFeature() override;

    QString text() const override { return QStringLiteral("Layout"); }
    QString state() const override;
    std::vector<MenuEntry> choices() override;

    DisplayLayout layout() const;
    // The lab view while it shows; null in the classic window.
    LabView* labView() const { return m_labView.get(); }
    void choose(DisplayLayout layout);

  private:
    void lay(DisplayLayout layout);

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
    std::function<std::vector<StripItem>()> m_strip;
    std::unique_ptr<LabView> m_labView;
};

// The words of a layout in the menu: "Classic window", "Lab view".
QString DisplayLayoutText(DisplayLayout layout);

} // namespace probe
