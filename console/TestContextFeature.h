#pragma once

#include "console/MenuFeature.h"
#include "console/TestContextDialog.h"
#include "readings/LevelRead.h"

#include <QPointer>

#include <vector>

namespace probe {

class ConsoleAssembly;

// Test context...: the frequency, polarisation, forward power and each probe's point that every
// reading takes as its query leaves, set by the operator as a test executive sets them over
// SCPI (the same TestContext). Nothing is set at the start and nothing is saved: a context
// belongs to a test. The entry and About say what is set (nothing while nothing is): the entry
// summarised where long, with the whole in its tooltip, About and the strip's tooltip whole.
class TestContextFeature final : public MenuFeature, public ReadingOutput {
  public:
    explicit TestContextFeature(ConsoleAssembly& assembly);
    ~TestContextFeature() override;
    TestContextFeature(const TestContextFeature&) = delete;
    TestContextFeature& operator=(const TestContextFeature&) = delete;

    QString text() const override { return QStringLiteral("Test context..."); }
    // What is set, summarised where long (TestContextSummary); whole in stateInFull().
    QString state() const override;
    QString stateInFull() const override;
    void open() override;
    QString aboutLine() const override;
    // The frequency and the point of the panels' probes: "200 MHz, point A1", "200 MHz, 4
    // points" when they stand apart, "No test context" while nothing is set.
    QString stripText() const override;
    // The dialog that shows lists the probes of the scan that ended.
    void levelRead(const LevelRead&) override {}
    void scanEnded(const std::vector<ScannedProbe>& probes) override;

  private:
    // The probes of the last scan: those that have a panel.
    std::vector<ContextProbe> probes() const;
    std::vector<int> addresses() const;
    void apply(const TestContextChoice& choice);

    ConsoleAssembly& m_assembly;
    QPointer<TestContextDialog> m_dialog; // while the operator keeps it open
};

} // namespace probe
