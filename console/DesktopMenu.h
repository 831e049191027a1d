#pragma once

#include "console/BrokerPassword.h"
#include "console/LabStatusStrip.h"
#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/MqttOptions.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace probe {

class ConsoleAssembly;
struct ProgramOptions;

// The window's menu (a right click, the menu key or Shift+F10): a list of features, each an
// entry (MenuFeature) in this order: Ports..., Record..., Publish to a broker..., Instrument
// (SCPI)..., Trend of a probe, Alarms..., the unit, the layout, a line, About. It is built afresh
// from the features each time it opens, so that each entry says how things stand. What an operator
// sets in it is saved in the user's settings file, those keys alone.
class DesktopMenu : public QObject {
    Q_OBJECT

  public:
    // `options` as the program read them (the settings files, the environment's ports and
    // password, the broker asked for); the recording and the broker run among the assembly's
    // outputs. `awaitingBroker`: the settings' broker that starts once its password is found.
    // `keyring`: where the broker's password is kept; null: the desktop's keyring.
    DesktopMenu(ConsoleAssembly& assembly, const ProgramOptions& options, QString version,
                std::optional<MqttOptions> awaitingBroker = std::nullopt,
                SecretStore* keyring = nullptr);
    ~DesktopMenu() override;

    // The entries as the menu shows them now.
    std::vector<MenuEntry> entries();
    // Once the window shows: each feature starts or tells what it has to (the settings' broker,
    // an instrument server open beyond loopback).
    void windowShown();

    // The feature of that type: for the tests.
    template <class T> T* feature() const {
        for (const std::unique_ptr<MenuFeature>& f : m_features)
            if (auto* found = dynamic_cast<T*>(f.get()))
                return found;
        return nullptr;
    }

  private:
    void showMenu(const QPoint& globalPos);
    // The lab view's status strip: the features' places, in the menu's order.
    std::vector<StripItem> stripItems();
    QStringList aboutLines() const;

    ConsoleAssembly& m_assembly;
    MenuSettings m_settings;
    std::unique_ptr<KeyringStore> m_desktopKeyring; // unless one was handed in
    std::vector<std::unique_ptr<MenuFeature>> m_features;
};

} // namespace probe
