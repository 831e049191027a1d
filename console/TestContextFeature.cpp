/*
 * Ties the test context held by the assembly to its dialog and to the short texts that describe
 * it. The object registers with the console as a reading output, and each ended scan gives an open
 * dialog its new rows. What the operator chooses comes back through the dialog's signals and is
 * written to the context here. The texts are worked out afresh from the context and the panels at
 * each call, so nothing has to be kept in step.
 */
#include "console/TestContextFeature.h"

#include "console/Console.h"
#include "console/ConsoleAssembly.h"
#include "readings/ReadingText.h"

#include <QSet>
#include <QStringList>

namespace probe {

TestContextFeature::TestContextFeature(ConsoleAssembly& assembly) : m_assembly(assembly) {
    m_assembly.console().addReadingOutput(*this);
}

// The console keeps plain pointers to its outputs and calls them, so this one has to be taken off
// before it goes. The assembly and its console must therefore still exist here.
TestContextFeature::~TestContextFeature() {
    m_assembly.console().removeReadingOutput(*this);
}

// The scan's own list is ignored: the rows come from the addresses the panels show now.
void TestContextFeature::scanEnded(const std::vector<ScannedProbe>&) {
    if (m_dialog)
        m_dialog->setProbes(probes());
}

// In panel order. A negative address marks a panel without a probe, which is left out, so callers
// get addresses of 0 or more.
std::vector<ContextProbe> TestContextFeature::probes() const {
    std::vector<ContextProbe> found;
    for (int k = 0; k < Form1::kPanels; ++k)
        if (const int a = m_assembly.trendWindows().addressShownBy(k); a >= 0)
            found.push_back({a, m_assembly.form().frameDeviceCaption(k)});
    return found;
}

std::vector<int> TestContextFeature::addresses() const {
    std::vector<int> found;
    for (const ContextProbe& p : probes())
        found.push_back(p.address);
    return found;
}

// A state equal to a default one gives an empty text, not "nothing set", so callers can test for
// emptiness.
QString TestContextFeature::state() const {
    const TestContext::State now = m_assembly.testContext().state();
    return now == TestContext::State{} ? QString() : TestContextSummary(now, addresses());
}

QString TestContextFeature::stateInFull() const {
    const TestContext::State now = m_assembly.testContext().state();
    return now == TestContext::State{} ? QString() : TestContextWords(now, addresses());
}

QString TestContextFeature::aboutLine() const {
    const QString words = stateInFull();
    return words.isEmpty() ? QString() : QStringLiteral("Test context: ") + words;
}

QString TestContextFeature::stripText() const {
    const TestContext::State now = m_assembly.testContext().state();
    QStringList words;
    if (now.frequencyHz)
        words << FrequencyText(*now.frequencyHz);
    // A set, so probes sharing a label count once: 200 MHz with two probes at A1 gives "200 MHz,
    // point A1", while A1 and A2 give "200 MHz, 2 points".
    QSet<QString> points;
    for (const int a : addresses())
        if (a < TestContext::kAddresses)
            if (const QString point = PointText(now.points[std::size_t(a)]); !point.isEmpty())
                points.insert(point);
    if (points.size() == 1)
        words << QStringLiteral("point ") + *points.begin();
    else if (points.size() > 1)
        words << QStringLiteral("%1 points").arg(points.size());
    return words.isEmpty() ? QStringLiteral("No test context") : words.join(QStringLiteral(", "));
}

void TestContextFeature::open() {
    // One dialog at a time, made afresh when none shows: its rows are the probes of the last
    // scan, and follow each scan that ends while it shows.
    if (!m_dialog) {
        m_dialog = new TestContextDialog(m_assembly.testContext(), probes(), &m_assembly.form());
        // Closing destroys the dialog, so m_dialog must read as null afterwards: open() and
        // scanEnded() rely on that test.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &TestContextDialog::contextChosen, this, &TestContextFeature::apply);
        connect(m_dialog, &TestContextDialog::clearRequested, this,
                [this] { m_assembly.testContext().clear(); });
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

// Runs inside the dialog's emit, before the dialog loads its fields again. Points are set one
// address at a time, so probes that are not in the choice keep theirs.
void TestContextFeature::apply(const TestContextChoice& choice) {
    TestContext& context = m_assembly.testContext();
    context.setFrequency(choice.frequencyHz);
    context.setPolarisation(choice.polarisation);
    context.setForwardPower(choice.forward);
    for (const auto& [address, point] : choice.points)
        context.setPoint(point, std::vector<int>{address});
}

} // namespace probe
