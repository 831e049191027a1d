#pragma once

#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/LineRecovery.h"

#include <QString>

#include <vector>

namespace probe {

class ConsoleAssembly;

// The three menu entries of the line's recovery (LineRecovery), each a submenu of its choices:
// "Reconnect a lost port (off)", "Switch probes on again (never)", "Identity tries (1)". What is
// chosen is in force at once (Console::setRecovery) and saved, that key alone ([line] reconnect,
// [polling] retry_off, [scan] identity_tries). They differ only in their key and their choices,
// so they share this base.
class RecoveryFeature : public MenuFeature {
  public:
    RecoveryFeature(ConsoleAssembly& assembly, MenuSettings& settings)
        : m_assembly(assembly), m_settings(settings) {}

  protected:
    // The recovery with one choice made, put in force and its key saved as `value`.
    void choose(const LineRecovery& chosen, const QString& key, const QString& value);
    const LineRecovery& current() const;

  private:
    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
};

class ReconnectFeature final : public RecoveryFeature {
  public:
    using RecoveryFeature::RecoveryFeature;
    QString text() const override { return QStringLiteral("Reconnect a lost port"); }
    QString state() const override;
    std::vector<MenuEntry> choices() override;
};

class RetryOffFeature final : public RecoveryFeature {
  public:
    using RecoveryFeature::RecoveryFeature;
    QString text() const override { return QStringLiteral("Switch probes on again"); }
    QString state() const override;
    std::vector<MenuEntry> choices() override;
};

class IdentityTriesFeature final : public RecoveryFeature {
  public:
    using RecoveryFeature::RecoveryFeature;
    QString text() const override { return QStringLiteral("Identity tries"); }
    QString state() const override;
    std::vector<MenuEntry> choices() override;
};

} // namespace probe
