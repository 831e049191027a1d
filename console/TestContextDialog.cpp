/*
 * Shows a test context for editing and puts contexts into words. The dialog never changes the
 * context itself: apply() has choice() parse the fields, emits the result for the owner to store,
 * then load() fills the fields again from the context. A timer calls refresh(), which compares the
 * context's version with the last one shown and rewrites the words in force when they differ,
 * leaving the fields alone. Row k of the table belongs to m_probes[k], so the two must change
 * together. The free functions build the wording from a state and a list of probe addresses.
 */
#include "console/TestContextDialog.h"

#include "console/ApplyButtons.h"
#include "readings/ReadingFields.h"
#include "readings/ReadingText.h"
#include "values/TestContextValues.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace probe {

namespace {

// How often the words of the context in force look for a change an executive made.
constexpr int kFollowMs = 500;
// The probes' rows the table shows at least, however the words below it wrap.
constexpr int kLeastRows = 5;

// The parent owns the field. Both strings are taken as Latin-1.
QLineEdit* Field(const char* name, const char* placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(QLatin1String(placeholder));
    return field;
}

// An unset frequency gives an empty field, which choice() reads back as unset. What load() writes
// here goes through ParseFrequency at the next apply, so the two forms must agree.
QString FrequencyField(const std::optional<double>& hz) {
    return hz ? FrequencyText(*hz) : QString();
}

QString ForwardField(const ForwardPower& forward) {
    return ForwardPowerText(forward);
}

} // namespace

namespace {

// The frequency, the polarisation and the forward power that are set, in words.
QStringList SettingWords(const TestContext::State& state) {
    // A setting that is not set adds no word, so an untouched state gives an empty list. The
    // number in forward.dbm is used for a measured power alone; a saturated amplifier is named
    // without it.
    QStringList words;
    if (state.frequencyHz)
        words << FrequencyText(*state.frequencyHz);
    if (state.polarisation == Polarisation::Horizontal)
        words << QStringLiteral("horizontal");
    if (state.polarisation == Polarisation::Vertical)
        words << QStringLiteral("vertical");
    if (state.forward.kind == ForwardPower::Kind::Measured)
        words << ShortestDecimal(state.forward.dbm) + QStringLiteral(" dBm");
    if (state.forward.kind == ForwardPower::Kind::Saturated)
        words << QStringLiteral("amplifier saturated");
    return words;
}

// The point of each of `probes` that has one: its address and its label, in their order.
std::vector<std::pair<int, QString>> PointsOf(const TestContext::State& state,
                                              const std::vector<int>& probes) {
    // The address is the index into state.points, so one outside 0 to kAddresses - 1 is skipped
    // before the lookup. Probes whose point has no text are dropped too.
    std::vector<std::pair<int, QString>> points;
    for (const int a : probes)
        if (a >= 0 && a < TestContext::kAddresses)
            if (const QString point = PointText(state.points[std::size_t(a)]); !point.isEmpty())
                points.emplace_back(a, point);
    return points;
}

// Commas separate the settings and a semicolon sets off the points: "200 MHz" and "horizontal"
// with "points 05 A1" give "200 MHz, horizontal; points 05 A1". Without settings the semicolon is
// left out, and with neither part the result is "nothing set".
QString Joined(const QStringList& settings, const QString& points) {
    QString text = settings.join(QStringLiteral(", "));
    if (!points.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + points;
    return text.isEmpty() ? QStringLiteral("nothing set") : text;
}

} // namespace

QString TestContextWords(const TestContext::State& state, const std::vector<int>& probes) {
    QStringList points;
    // Addresses are padded to two decimal digits, so address 5 at A1 reads "05 A1".
    for (const auto& [address, point] : PointsOf(state, probes))
        points << QStringLiteral("%1 %2").arg(address, 2, 10, QLatin1Char('0')).arg(point);
    return Joined(SettingWords(state),
                  points.isEmpty() ? QString()
                                   : QStringLiteral("points ") + points.join(QStringLiteral(", ")));
}

// Tries three wordings from the fullest to the shortest and returns the first that fits
// kLongestContextWords. The last is returned whatever its length.
QString TestContextSummary(const TestContext::State& state, const std::vector<int>& probes) {
    if (QString whole = TestContextWords(state, probes); whole.size() <= kLongestContextWords)
        return whole;
    // Each label once, in the order of its first probe, with how many probes stand at it.
    QStringList labels;
    // Runs parallel to labels: counts[k] belongs to labels[k], so both grow together. Probes at
    // A1, B2 and A1 leave labels A1, B2 and counts 2, 1, worded as "A1 (2), B2 (1)".
    QList<int> counts;
    for (const auto& [address, point] : PointsOf(state, probes)) {
        const qsizetype k = labels.indexOf(point);
        if (k < 0) {
            labels << point;
            counts << 1;
        } else {
            ++counts[k];
        }
    }
    QStringList grouped;
    for (qsizetype k = 0; k < labels.size(); ++k)
        grouped << QStringLiteral("%1 (%2)").arg(labels[k]).arg(counts[k]);
    const QStringList settings = SettingWords(state);
    if (QString byLabel =
            Joined(settings, QStringLiteral("points: ") + grouped.join(QStringLiteral(", ")));
        byLabel.size() <= kLongestContextWords)
        return byLabel;
    // Counts the distinct labels, not the probes: three probes at two labels give "2 points".
    return Joined(settings, QStringLiteral("%1 points").arg(labels.size()));
}

// The context is kept by reference and read on each timer tick, so it must outlive the dialog. The
// widgets are children of the dialog and go with it.
TestContextDialog::TestContextDialog(const TestContext& context, std::vector<ContextProbe> probes,
                                     QWidget* parent)
    : QDialog(parent), m_context(context), m_probes(std::move(probes)),
      m_frequency(Field("Frequency", "200 MHz (empty: none)", this)),
      m_polarisation(new QComboBox(this)),
      m_forward(Field("ForwardPower", "30.5, SAT (empty: none)", this)),
      m_everyPoint(Field("EveryPoint", "A1", this)), m_points(new QTableWidget(0, 2, this)),
      m_problems(new QLabel(this)), m_inForce(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Test context"));
    setObjectName(QStringLiteral("TestContextDialog"));
    m_polarisation->setObjectName(QStringLiteral("Polarisation"));
    // Each entry carries its enum value as item data. load() finds the entry by that value and
    // choice() casts it back, so the entries may be reordered or reworded freely, but each needs
    // its data.
    m_polarisation->addItem(QStringLiteral("none"), int(Polarisation::NotSet));
    m_polarisation->addItem(QStringLiteral("horizontal (H)"), int(Polarisation::Horizontal));
    m_polarisation->addItem(QStringLiteral("vertical (V)"), int(Polarisation::Vertical));
    m_everyPoint->setMaxLength(int(kLongestPointLabel));
    auto* every = new QPushButton(QStringLiteral("&Every probe"), this);
    every->setObjectName(QStringLiteral("EveryProbe"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one and overwrite the typed points.
    every->setAutoDefault(false);
    // Fills the point column alone; the context stays as it is until apply() reads the rows.
    connect(every, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < m_points->rowCount(); ++row)
            m_points->item(row, 1)->setText(m_everyPoint->text());
    });
    auto* everyRow = new QHBoxLayout;
    everyRow->addWidget(m_everyPoint);
    everyRow->addWidget(every);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Frequency:"), m_frequency);
    form->addRow(QStringLiteral("&Polarisation:"), m_polarisation);
    form->addRow(QStringLiteral("F&orward power, dBm:"), m_forward);
    // A row of two widgets has no field for its label's letter: the label names it.
    auto* everyLabel = new QLabel(QStringLiteral("Point of e&very probe:"), this);
    everyLabel->setBuddy(m_everyPoint);
    form->addRow(everyLabel, everyRow);

    m_points->setObjectName(QStringLiteral("Points"));
    m_points->setHorizontalHeaderLabels({QStringLiteral("Probe"), QStringLiteral("Point")});
    m_points->verticalHeader()->hide();
    m_points->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_points->horizontalHeader()->setStretchLastSection(true);
    // Creates the table's items. It has to come before load() at the end of the constructor, which
    // writes into the items without checking that they exist.
    showProbes({});
    // Header, kLeastRows rows and the frame at top and bottom: with a header of 25 pixels, rows of
    // 30 and a frame of 1, that is 25 + 150 + 2 = 177.
    m_points->setMinimumHeight(m_points->horizontalHeader()->sizeHint().height() +
                               kLeastRows * m_points->verticalHeader()->defaultSectionSize() +
                               2 * m_points->frameWidth());
    for (QLabel* label : {m_problems, m_inForce}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_problems->setObjectName(QStringLiteral("Problems"));
    m_problems->hide();
    m_inForce->setObjectName(QStringLiteral("InForce"));

    QDialogButtonBox* buttons = ApplyButtons(*this, [this] { return apply(); });
    QPushButton* clear = buttons->addButton(QStringLiteral("C&lear"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("Clear"));
    clear->setAutoDefault(false);
    // The owner's slot must have cleared the context by the time emit returns, as a direct
    // connection does; load() then shows the emptied context. With a queued connection it would
    // put the old values back.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_problems->hide();
        emit clearRequested();
        load();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_points, 1);
    layout->addWidget(m_problems);
    layout->addWidget(m_inForce);
    layout->addWidget(buttons);
    resize(480, 420);
    // Keeps running for the dialog's whole life. A tick with an unchanged version costs one
    // comparison.
    auto* follow = new QTimer(this);
    connect(follow, &QTimer::timeout, this, &TestContextDialog::refresh);
    follow->start(kFollowMs);
    load();
}

// Overwrites whatever was typed, in the fields and in every row. It needs one table row for each
// entry of m_probes, as showProbes() leaves them.
void TestContextDialog::load() {
    const TestContext::State state = m_context.state();
    m_frequency->setText(FrequencyField(state.frequencyHz));
    m_polarisation->setCurrentIndex(m_polarisation->findData(int(state.polarisation)));
    m_forward->setText(ForwardField(state.forward));
    for (int row = 0; row < int(m_probes.size()); ++row)
        m_points->item(row, 1)->setText(pointInForce(state, m_probes[std::size_t(row)].address));
    // A value chosen to differ from the context's version, so that refresh() writes the words even
    // when that version was shown before. On the first call it also matters because m_shownVersion
    // starts at 0, which a fresh context's version might equal.
    m_shownVersion = ~std::uint64_t(0);
    refresh();
}

// An address outside the table of points gives an empty text instead of reading past its ends.
QString TestContextDialog::pointInForce(const TestContext::State& state, int address) {
    return address >= 0 && address < TestContext::kAddresses
               ? PointText(state.points[std::size_t(address)])
               : QString();
}

void TestContextDialog::setProbes(std::vector<ContextProbe> probes) {
    // Collected before m_probes is replaced, while rows and probes still match. The key is the
    // address, so typed text follows its probe to another row; if an address is listed twice, the
    // later row's text is kept.
    std::map<int, QString> typed;
    for (int row = 0; row < int(m_probes.size()); ++row)
        typed[m_probes[std::size_t(row)].address] = m_points->item(row, 1)->text();
    m_probes = std::move(probes);
    showProbes(typed);
    // The words name the points of the listed probes, so a new list can change them although the
    // context's version has not moved.
    m_shownVersion = ~std::uint64_t(0);
    refresh();
}

void TestContextDialog::showProbes(const std::map<int, QString>& typed) {
    const TestContext::State state = m_context.state();
    m_points->setRowCount(int(m_probes.size()));
    for (int row = 0; row < int(m_probes.size()); ++row) {
        const ContextProbe& p = m_probes[std::size_t(row)];
        auto* probe = new QTableWidgetItem(p.caption);
        // The caption is for reading; the point beside it stays editable.
        probe->setFlags(probe->flags() & ~Qt::ItemIsEditable);
        m_points->setItem(row, 0, probe);
        // A typed text counts even when empty: a point the operator blanked stays blank and is not
        // filled from the context again.
        const auto kept = typed.find(p.address);
        m_points->setItem(row, 1,
                          new QTableWidgetItem(
                              kept != typed.end() ? kept->second : pointInForce(state, p.address)));
    }
}

void TestContextDialog::refresh() {
    // Read before the state: a change falling between the two leaves an older version noted, and
    // the next tick writes the words again instead of missing it.
    const std::uint64_t version = m_context.version();
    if (version == m_shownVersion)
        return;
    m_shownVersion = version;
    std::vector<int> addresses;
    for (const ContextProbe& p : m_probes)
        addresses.push_back(p.address);
    const TestContext::State state = m_context.state();
    m_inForce->setText(QStringLiteral("In force: ") + TestContextSummary(state, addresses));
    m_inForce->setToolTip(QStringLiteral("In force: ") + TestContextWords(state, addresses));
}

// Goes through all fields before deciding, so that the operator sees every problem at once. An
// empty frequency or forward power leaves the default in `chosen`, which means not set. One
// problem is enough to withhold the whole choice.
std::optional<TestContextChoice> TestContextDialog::choice(QStringList& problems) const {
    TestContextChoice chosen;
    if (const QString text = m_frequency->text().trimmed(); !text.isEmpty()) {
        const ContextValue hz = ParseFrequency(text);
        if (hz.value)
            chosen.frequencyHz = hz.value;
        else
            problems << QStringLiteral("frequency: ") + hz.why;
    }
    chosen.polarisation = static_cast<Polarisation>(m_polarisation->currentData().toInt());
    if (const QString text = m_forward->text().trimmed(); !text.isEmpty()) {
        // "SAT" is accepted in either case and tested before the number parser sees the text. Its
        // 0 dBm is a filler that the wording does not show.
        if (text.compare(QLatin1String("SAT"), Qt::CaseInsensitive) == 0) {
            chosen.forward = {ForwardPower::Kind::Saturated, 0};
        } else {
            const ContextValue dbm = ParseForwardDbm(text);
            if (dbm.value)
                chosen.forward = {ForwardPower::Kind::Measured, *dbm.value};
            else
                problems << QStringLiteral("forward power: ") + dbm.why;
        }
    }
    for (int row = 0; row < int(m_probes.size()); ++row) {
        const ContextProbe& probe = m_probes[std::size_t(row)];
        const QString label = m_points->item(row, 1)->text();
        if (const QString why = PointLabelTrouble(label); !why.isEmpty())
            problems << QStringLiteral("point of %1: %2").arg(probe.caption, why);
        else
            chosen.points.emplace_back(probe.address, PointLabelOf(label));
    }
    if (!problems.isEmpty())
        return std::nullopt;
    return chosen;
}

// On failure load() is not called, so the typed text stays to be corrected. On success the signal
// goes out before load(), so the fields then show what the owner really stored.
bool TestContextDialog::apply() {
    QStringList problems;
    const std::optional<TestContextChoice> chosen = choice(problems);
    if (!chosen) {
        m_problems->setText(QStringLiteral("Not set: ") + problems.join(QLatin1Char('\n')));
        m_problems->show();
        return false;
    }
    m_problems->hide();
    m_problems->clear();
    emit contextChosen(*chosen);
    load();
    return true;
}

// isHidden() asks whether the label itself was hidden, not whether it is on screen, so the
// problems are reported even while the dialog is not shown.
QString TestContextDialog::problems() const {
    return m_problems->isHidden() ? QString() : m_problems->text();
}

QString TestContextDialog::inForceText() const {
    return m_inForce->text();
}

} // namespace probe
