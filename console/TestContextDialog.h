#pragma once

#include "readings/ReadContext.h"
#include "readings/TestContext.h"

#include <QDialog>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace probe {

// A probe the dialog sets a point for: its address and its panel's caption ("FT71W 0505 (#05)").
struct ContextProbe {
    int address = 0;
    QString caption;
};

// What the operator chose in the dialog: the whole context but the points of probes not listed.
struct TestContextChoice {
    std::optional<double> frequencyHz;
    Polarisation polarisation = Polarisation::NotSet;
    ForwardPower forward;
    std::vector<std::pair<int, PointLabel>> points; // by address
};

// "Test context": the frequency under test, the polarisation, the forward power and each probe's
// point, to edit, as a test executive sets them over SCPI; and the context in force in words
// (summarised where long, whole in its tooltip), which follows the executive's changes while the
// dialog shows. Empty fields mean "not set".
//
// OK and Apply read the fields: a value that makes no sense is named under the fields, which
// keep what was typed, and nothing is set; otherwise contextChosen() hands the choice to the
// dialog's owner. Clear asks for nothing to be set (clearRequested()). "Every probe" puts its
// label in every probe's row. Not modal.
class TestContextDialog final : public QDialog {
    Q_OBJECT

  public:
    TestContextDialog(const TestContext& context, std::vector<ContextProbe> probes,
                      QWidget* parent);

    // The fields show the context in force.
    void load();
    // The rows are these probes' (those of a scan that ended), in their order: a probe listed
    // before keeps what was typed in its row, a new one shows its point in force.
    void setProbes(std::vector<ContextProbe> probes);
    // As Apply does; false when a field makes no sense.
    bool apply();
    // Why the fields were not taken; empty when they were.
    QString problems() const;
    QString inForceText() const;
    QTableWidget& points() const { return *m_points; }

  signals:
    void contextChosen(const probe::TestContextChoice& choice);
    void clearRequested();

  private:
    std::optional<TestContextChoice> choice(QStringList& problems) const;
    void refresh();
    // A row per probe, its point what was typed for its address, else the point in force.
    void showProbes(const std::map<int, QString>& typed);
    static QString pointInForce(const TestContext::State& state, int address);

    const TestContext& m_context;
    std::vector<ContextProbe> m_probes;
    QLineEdit* m_frequency;
    QComboBox* m_polarisation;
    QLineEdit* m_forward;
    QLineEdit* m_everyPoint;
    QTableWidget* m_points;
    QLabel* m_problems;
    QLabel* m_inForce;
    std::uint64_t m_shownVersion = 0;
};

// The context in words: "200 MHz, horizontal, 30.5 dBm; points 05 A1, 06 A2", "nothing set".
// Only the points of `probes` are named (every probe of the last scan).
QString TestContextWords(const TestContext::State& state, const std::vector<int>& probes);

// The longest words of a context that the menu's entry and the dialog's "In force:" show whole.
constexpr qsizetype kLongestContextWords = 100;
// The same words where they are no longer than that; else the points by label, each with how
// many probes stand at it ("200 MHz; points: A1 (1), MMMMMMMMMMMMMMMM (41)"), or, longer still,
// how many labels there are ("200 MHz; 42 points").
QString TestContextSummary(const TestContext::State& state, const std::vector<int>& probes);

} // namespace probe
