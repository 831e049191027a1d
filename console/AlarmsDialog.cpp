/*
 * Edits the alarm settings as text and lists the alarms, reading both from ConsoleAlarms. apply()
 * parses the fields and emits settingsChosen(), then loads the fields again from the settings in
 * force, so the dialog itself changes no settings. refresh() runs every second and after each
 * action; it rewrites the words and the table but leaves the fields alone, so typing is not
 * disturbed. Acknowledging goes straight to ConsoleAlarms.
 */
#include "console/AlarmsDialog.h"

#include "console/ApplyButtons.h"
#include "console/ConsoleAlarms.h"
#include "link/PlainText.h"
#include "readings/ReadingText.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace probe {

namespace {

// A level in the unit; a share of `limit` in "% of limit" (none: V/m).
QString Level(double v, DisplayUnit unit, std::optional<double> limit) {
    // Without a limit there is nothing to take a share of, so "% of limit" falls back to V/m. Six
    // significant digits without trailing zeros: 10.0 gives "10 V/m", 3.5 gives "3.5 V/m".
    if (unit == DisplayUnit::VoltsPerMetre || (unit == DisplayUnit::PercentOfLimit && !limit))
        return QString::number(v, 'g', 6) + QStringLiteral(" V/m");
    return ReadingText(static_cast<float>(DisplayedValue(v, unit, limit)), DisplayUnitText(unit))
        .simplified();
}

// In the computer's local time, cut to whole seconds for display.
QString TimeText(std::chrono::system_clock::time_point t) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// " (05: 3.5 V/m, 07: none)"; `limitOf` gives the limit a probe's level is a share of.
template <class LimitOf>
QString Overrides(const std::map<int, std::optional<double>>& own, DisplayUnit unit,
                  LimitOf limitOf) {
    // An entry without a value is a probe expressly set to have none, which differs from a probe
    // missing from the map; it is therefore listed as "none" rather than left out.
    QStringList parts;
    for (const auto& [address, v] : own)
        parts << QStringLiteral("%1: %2")
                     .arg(address, 2, 10, QLatin1Char('0'))
                     .arg(v ? Level(*v, unit, limitOf(address)) : QStringLiteral("none"));
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + ')';
}

QLineEdit* Field(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

} // namespace

QString AlarmSettingsWords(const AlarmSettings& s, DisplayUnit unit) {
    // Giving no limit for any probe makes Level() fall back to V/m when the unit is "% of limit".
    const auto none = [](int) { return std::optional<double>(); };
    QStringList words;
    words << QStringLiteral("Limit ") +
                 (s.limit ? Level(*s.limit, unit, std::nullopt) : QStringLiteral("none")) +
                 Overrides(s.probeLimits, unit, none);
    if (s.warningPercent)
        words << QStringLiteral("warning at %1 % of the limit").arg(*s.warningPercent);
    else
        words << QStringLiteral("no warning");
    words << (s.averageSeconds > 0 ? QStringLiteral("RMS over %1 s").arg(s.averageSeconds)
                                   : QStringLiteral("each reading on its own"));
    // The general bound is measured against the general limit, each probe's own bound against the
    // limit that limitFor() gives for that probe.
    words << QStringLiteral("lower bound ") +
                 (s.lower ? Level(*s.lower, unit, s.limit) : QStringLiteral("none")) +
                 Overrides(s.probeLowers, unit, [&s](int a) { return s.limitFor(a); });
    words << QStringLiteral("hysteresis %1 %").arg(s.hysteresisPercent);
    return words.join(QStringLiteral("; "));
}

AlarmsDialog::AlarmsDialog(ConsoleAlarms& alarms, QWidget* parent)
    : QDialog(parent), m_alarms(alarms), m_limit(Field("Limit", this)),
      m_warning(Field("Warning", this)), m_average(Field("Average", this)),
      m_lower(Field("Lower", this)), m_hysteresis(Field("Hysteresis", this)),
      m_probeLimits(Field("ProbeLimits", this)), m_probeLowers(Field("ProbeLowers", this)),
      m_problems(new QLabel(this)), m_settings(new QLabel(this)),
      m_table(new QTableWidget(0, 8, this)) {
    setWindowTitle(QStringLiteral("Alarms"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Limit, V/m:"), m_limit);
    form->addRow(QStringLiteral("&Warning, % of the limit:"), m_warning);
    form->addRow(QStringLiteral("A&verage, seconds (0: each reading):"), m_average);
    form->addRow(QStringLiteral("L&ower bound, V/m:"), m_lower);
    form->addRow(QStringLiteral("&Hysteresis, %:"), m_hysteresis);
    m_probeLimits->setPlaceholderText(QStringLiteral("05=3.5, 07=off"));
    form->addRow(QStringLiteral("Probes' own l&imits, V/m:"), m_probeLimits);
    m_probeLowers->setPlaceholderText(QStringLiteral("03=1.5"));
    form->addRow(QStringLiteral("Probes' own lower &bounds, V/m:"), m_probeLowers);
    // The fields are filled here and after a successful apply(), not by the timer.
    setFields(FieldsOf(alarms.settings()));
    // Plain text, because the problems can quote what was typed: a "<" must show as itself and not
    // start markup.
    for (QLabel* label : {m_problems, m_settings}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_problems->setObjectName(QStringLiteral("Problems"));
    m_problems->hide();
    m_table->setHorizontalHeaderLabels({QStringLiteral("Raised"), QStringLiteral("Probe"),
                                        QStringLiteral("State"), QStringLiteral("Value"),
                                        QStringLiteral("Peak"), QStringLiteral("Cleared"),
                                        QStringLiteral("Acknowledged"), QStringLiteral("Times")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Focus by click only, so that the Tab key goes from the fields to the buttons without
    // stopping in the table.
    m_table->setFocusPolicy(Qt::ClickFocus);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QDialogButtonBox* buttons = ApplyButtons(*this, [this] { return apply(); });
    // ActionRole neither accepts nor rejects, so the dialog stays open after an acknowledgement.
    QPushButton* acknowledge =
        buttons->addButton(QStringLiteral("Ac&knowledge"), QDialogButtonBox::ActionRole);
    // Keeps the button from becoming the default one when it has the focus, so that Enter does not
    // acknowledge by accident; the same holds for the button below.
    acknowledge->setAutoDefault(false);
    connect(acknowledge, &QPushButton::clicked, this, &AlarmsDialog::acknowledgeSelected);
    QPushButton* acknowledgeAll =
        buttons->addButton(QStringLiteral("Acknowledge &all"), QDialogButtonBox::ActionRole);
    acknowledgeAll->setObjectName(QStringLiteral("AcknowledgeAll"));
    acknowledgeAll->setAutoDefault(false);
    connect(acknowledgeAll, &QPushButton::clicked, this, [this] {
        m_alarms.acknowledgeAll();
        refresh();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problems);
    layout->addWidget(m_settings);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(720, 520);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &AlarmsDialog::refresh);
    timer->start(1000);
    // The timer first fires after a second; this call fills the words and the table before the
    // dialog is shown.
    refresh();
}

AlarmFields AlarmsDialog::fields() const {
    // The order must follow the members of AlarmFields: all are QString, so two swapped entries
    // would compile and set the wrong limits.
    return {m_limit->text(),      m_warning->text(),     m_average->text(),    m_lower->text(),
            m_hysteresis->text(), m_probeLimits->text(), m_probeLowers->text()};
}

void AlarmsDialog::setFields(const AlarmFields& f) {
    m_limit->setText(f.limit);
    m_warning->setText(f.warning);
    m_average->setText(f.average);
    m_lower->setText(f.lower);
    m_hysteresis->setText(f.hysteresis);
    m_probeLimits->setText(f.probeLimits);
    m_probeLowers->setText(f.probeLowers);
}

QString AlarmsDialog::problems() const {
    // isHidden() asks about the label itself, not whether it is on screen, so the answer also
    // holds while the dialog is not shown.
    return m_problems->isHidden() ? QString() : m_problems->text();
}

QString AlarmsDialog::settingsText() const {
    return m_settings->text();
}

bool AlarmsDialog::apply() {
    QStringList problems;
    const std::optional<AlarmSettings> chosen = ParseAlarmFields(fields(), problems);
    if (!chosen) {
        // One reason a line, without the section's name: "[alarms] limit=ten: not a number"
        // becomes "limit=ten: not a number".
        m_problems->setText(
            QStringLiteral("Not set: ") +
            problems.join(QStringLiteral("\n")).replace(QStringLiteral("[alarms] "), QString()));
        m_problems->show();
        return false;
    }
    m_problems->hide();
    m_problems->clear();
    // A directly connected slot has run by the time emit returns, so the next line shows the
    // settings as the owner left them. With a queued connection the fields would jump back to the
    // old values.
    emit settingsChosen(*chosen);
    setFields(FieldsOf(m_alarms.settings()));
    refresh();
    return true;
}

void AlarmsDialog::refresh() {
    m_settings->setText(QStringLiteral("In force: ") +
                        AlarmSettingsWords(m_alarms.settings(), m_alarms.unit()));
    const std::vector<AlarmEntry>& entries = m_alarms.history().entries();
    const int selected = m_table->currentRow();
    m_table->setRowCount(int(entries.size()));
    int row = 0;
    // Walked from the back, since the history holds the newest entry last and the table shows it
    // first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++row) {
        const AlarmEntry& e = *it;
        // An empty identity leaves " (#05)" for address 5; trimmed() below takes off the leading
        // blank.
        const QString probe = QStringLiteral("%1 (#%2)")
                                  .arg(PlainText(e.identity))
                                  .arg(e.address, 2, 10, QLatin1Char('0'));
        // A clearing time comes first; without one, an entry from an earlier run says why it is
        // missing, and an entry of this run stays blank.
        const QString cleared = e.cleared          ? TimeText(*e.cleared)
                                : e.fromEarlierRun ? QStringLiteral("not seen: the console stopped")
                                                   : QString();
        // In the order of the header labels set in the constructor; a new column needs a label, a
        // cell here and a higher column count there.
        const QStringList cells{TimeText(e.raised),
                                probe.trimmed(),
                                AlarmStateWord(e.state),
                                m_alarms.valueText(e.value, e.address).simplified(),
                                m_alarms.valueText(e.peak, e.address).simplified(),
                                cleared,
                                e.acknowledged ? QStringLiteral("yes") : QString(),
                                QString::number(e.raises)};
        for (int column = 0; column < cells.size(); ++column) {
            // setItem() takes ownership and deletes the cell's former item, so rebuilding the
            // table each second does not pile up items.
            auto* item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::UserRole, e.address);
            m_table->setItem(row, column, item);
        }
    }
    if (selected >= 0 && selected < m_table->rowCount())
        m_table->selectRow(selected);
}

// Acts on the probe and not on the single row: the row only supplies the address, which refresh()
// stores in every cell, so column 0 will do. Without a current row nothing happens.
void AlarmsDialog::acknowledgeSelected() {
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_alarms.acknowledge(m_table->item(row, 0)->data(Qt::UserRole).toInt());
    refresh();
}

} // namespace probe
