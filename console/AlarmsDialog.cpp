#include "console/AlarmsDialog.h"

#include "console/ConsoleAlarms.h"
#include "link/PlainText.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace probe {

namespace {

QString Level(double v) {
    return QString::number(v, 'g', 6) + QStringLiteral(" V/m");
}

QString TimeText(std::chrono::system_clock::time_point t) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Overrides(const std::map<int, std::optional<double>>& own) {
    QStringList parts;
    for (const auto& [address, v] : own)
        parts << QStringLiteral("%1: %2")
                     .arg(address, 2, 10, QLatin1Char('0'))
                     .arg(v ? Level(*v) : QStringLiteral("none"));
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + ')';
}

} // namespace

QString AlarmSettingsWords(const AlarmSettings& s) {
    QStringList words;
    words << QStringLiteral("Limit ") + (s.limit ? Level(*s.limit) : QStringLiteral("none")) +
                 Overrides(s.probeLimits);
    if (s.warningPercent)
        words << QStringLiteral("warning at %1 % of the limit").arg(*s.warningPercent);
    else
        words << QStringLiteral("no warning");
    words << (s.averageSeconds > 0 ? QStringLiteral("RMS over %1 s").arg(s.averageSeconds)
                                   : QStringLiteral("each reading on its own"));
    words << QStringLiteral("lower bound ") + (s.lower ? Level(*s.lower) : QStringLiteral("none")) +
                 Overrides(s.probeLowers);
    words << QStringLiteral("hysteresis %1 %").arg(s.hysteresisPercent);
    return words.join(QStringLiteral("; "));
}

AlarmsDialog::AlarmsDialog(ConsoleAlarms& alarms, QWidget* parent)
    : QDialog(parent), m_alarms(alarms), m_settings(new QLabel(this)),
      m_table(new QTableWidget(0, 7, this)) {
    setWindowTitle(QStringLiteral("Alarms"));
    m_settings->setTextFormat(Qt::PlainText);
    m_settings->setWordWrap(true);
    m_settings->setText(AlarmSettingsWords(alarms.settings()) +
                        QStringLiteral("\nSet in the [alarms] section of the settings file."));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Raised"), QStringLiteral("Probe"),
                                        QStringLiteral("State"), QStringLiteral("Value"),
                                        QStringLiteral("Peak"), QStringLiteral("Cleared"),
                                        QStringLiteral("Acknowledged")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* acknowledge =
        buttons->addButton(QStringLiteral("Acknowledge"), QDialogButtonBox::ActionRole);
    connect(acknowledge, &QPushButton::clicked, this, &AlarmsDialog::acknowledgeSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_settings);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(720, 360);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &AlarmsDialog::refresh);
    timer->start(1000);
    refresh();
}

void AlarmsDialog::refresh() {
    const std::vector<AlarmEntry>& entries = m_alarms.history().entries();
    const int selected = m_table->currentRow();
    m_table->setRowCount(int(entries.size()));
    int row = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++row) {
        const AlarmEntry& e = *it;
        const QString probe = QStringLiteral("%1 (#%2)")
                                  .arg(PlainText(e.identity))
                                  .arg(e.address, 2, 10, QLatin1Char('0'));
        const QStringList cells{TimeText(e.raised),
                                probe.trimmed(),
                                AlarmStateWord(e.state),
                                m_alarms.valueText(e.value, e.address).simplified(),
                                m_alarms.valueText(e.peak, e.address).simplified(),
                                e.cleared ? TimeText(*e.cleared) : QString(),
                                e.acknowledged ? QStringLiteral("yes") : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::UserRole, e.address);
            m_table->setItem(row, column, item);
        }
    }
    if (selected >= 0 && selected < m_table->rowCount())
        m_table->selectRow(selected);
}

void AlarmsDialog::acknowledgeSelected() {
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_alarms.acknowledge(m_table->item(row, 0)->data(Qt::UserRole).toInt());
    refresh();
}

} // namespace probe
