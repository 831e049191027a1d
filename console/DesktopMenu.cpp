/*
 * Builds the window's menu, the status strip's items and the lines for About from one list of
 * features, so the order in which the constructor adds them is the order in all three. The form's
 * menuRequested signal leads to showMenu, which asks every feature for its entry and fills a new
 * QMenu. The features work on the same assembly, and those that take settings share one
 * MenuSettings object, whose notices go to the assembly's hooks.
 */
#include "console/DesktopMenu.h"

#include "assembly/ProgramOptions.h"
#include "console/AboutFeature.h"
#include "console/AlarmsFeature.h"
#include "console/ConsoleAssembly.h"
#include "console/InstrumentFeature.h"
#include "console/LayoutFeature.h"
#include "console/PortsFeature.h"
#include "console/PublishFeature.h"
#include "console/RecordFeature.h"
#include "console/RecoveryFeatures.h"
#include "console/TestContextFeature.h"
#include "console/TrendFeature.h"
#include "console/UnitFeature.h"

#include <QMenu>

namespace probe {

namespace {

// Returns the store handed in, or makes a KeyringStore in `own` and returns that. The reference is
// only good while its owner lives: m_desktopKeyring is declared before m_features, so the features
// are destroyed first and never outlast the store.
SecretStore& KeyringOf(SecretStore* given, std::unique_ptr<KeyringStore>& own) {
    if (given)
        return *given;
    own = std::make_unique<KeyringStore>();
    return *own;
}

} // namespace

DesktopMenu::DesktopMenu(ConsoleAssembly& assembly, const ProgramOptions& options, QString version,
                         std::optional<MqttOptions> awaitingBroker, SecretStore* keyring)
    : m_assembly(assembly),
      m_settings(options.settingsPaths, options.settings,
                 [&assembly](const QString& text) { assembly.ui().notice(text); }) {
    SecretStore& store = KeyringOf(keyring, m_desktopKeyring);
    m_features.push_back(
        std::make_unique<PortsFeature>(assembly, m_settings, options.environmentPorts));
    m_features.push_back(
        std::make_unique<RecordFeature>(assembly, m_settings, options.recordPolicy));
    m_features.push_back(std::make_unique<PublishFeature>(assembly, m_settings, options.mqtt,
                                                          std::move(awaitingBroker), store,
                                                          options.menuMqttPassword));
    m_features.push_back(std::make_unique<InstrumentFeature>(assembly, m_settings));
    m_features.push_back(std::make_unique<TestContextFeature>(assembly));
    m_features.push_back(std::make_unique<TrendFeature>(assembly));
    m_features.push_back(std::make_unique<AlarmsFeature>(assembly, m_settings));
    m_features.push_back(std::make_unique<UnitFeature>(assembly, m_settings));
    // The callback is handed over instead of a finished list because the features below are not
    // yet in m_features here; items asked for later include them.
    m_features.push_back(
        std::make_unique<LayoutFeature>(assembly, m_settings, [this] { return stripItems(); }));
    m_features.push_back(std::make_unique<ReconnectFeature>(assembly, m_settings));
    m_features.push_back(std::make_unique<RetryOffFeature>(assembly, m_settings));
    m_features.push_back(std::make_unique<IdentityTriesFeature>(assembly, m_settings));
    m_features.push_back(std::make_unique<MenuSeparator>());
    m_features.push_back(std::make_unique<AboutFeature>(
        assembly, options.settingsPaths, std::move(version), [this] { return aboutLines(); }));
    connect(&m_assembly.form(), &Form1::menuRequested, this, &DesktopMenu::showMenu);
}

DesktopMenu::~DesktopMenu() = default;

std::vector<MenuEntry> DesktopMenu::entries() {
    std::vector<MenuEntry> entries;
    for (const std::unique_ptr<MenuFeature>& feature : m_features)
        entries.push_back(EntryOf(*feature));
    return entries;
}

void DesktopMenu::windowShown() {
    for (const std::unique_ptr<MenuFeature>& feature : m_features)
        feature->windowShown();
}

std::vector<StripItem> DesktopMenu::stripItems() {
    std::vector<StripItem> items;
    for (const std::unique_ptr<MenuFeature>& feature : m_features) {
        // The text is looked at when the list is built: a feature that has nothing to say at that
        // moment gets no place in this list, even if it has a text later.
        if (feature->stripText().isEmpty())
            continue;
        // The closures keep the bare pointer, so an item must not be used after this menu is gone.
        // The name comes from the text up to the first space, without dots: "Publish to a
        // broker..." gives "StripPublish".
        MenuFeature* f = feature.get();
        // Named by the entry's first word: "StripRecord", "StripTest".
        const QString word = f->text().section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('.'));
        items.push_back({QStringLiteral("Strip") + word, [f] { return f->stripText(); },
                         [f] { return f->aboutLine(); }, [f] { f->open(); },
                         [f] { return f->stripAlerts(); }});
    }
    return items;
}

QStringList DesktopMenu::aboutLines() const {
    QStringList lines;
    for (const std::unique_ptr<MenuFeature>& feature : m_features)
        if (const QString line = feature->aboutLine(); !line.isEmpty())
            lines.append(line);
    return lines;
}

// The menu pops up and answers through its actions, never in a loop of its own: the request
// may come from an event point of the polling loop, which goes on meanwhile.
void DesktopMenu::showMenu(const QPoint& globalPos) {
    auto* menu = new QMenu(&m_assembly.form());
    menu->setObjectName(QStringLiteral("ConsoleMenu"));
    // popup() returns at once, so nothing here can delete the menu afterwards; it deletes itself
    // when it closes. Without this, each request would leave one more menu behind as a child of
    // the form.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillMenu(*menu, entries());
    menu->popup(globalPos);
}

} // namespace probe
