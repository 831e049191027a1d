/*
 * Runs the part that the start and stop dialogs share: buttons that become signals, a state line
 * refreshed by a timer, and a trouble line. The owner connects the signals, then calls
 * followState(), which shows the state and starts the timer. Each click goes through request(),
 * and each change of text through fitLines().
 */
#include "console/StartStopDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace probe {

namespace {

constexpr std::chrono::seconds kFollowEvery{1};

QLabel* WrappedLine(const QString& name, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(name);
    // What it says may come from outside (a file name, a broker's words): shown as written.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    return line;
}

} // namespace

StartStopDialog::StartStopDialog(const QString& title, const QString& start, const QString& stop,
                                 QWidget* parent)
    : QDialog(parent), m_form(new QFormLayout), m_state(WrappedLine(QStringLiteral("State"), this)),
      m_trouble(WrappedLine(QStringLiteral("Trouble"), this)) {
    setWindowTitle(title);
    // The owner creates the dialog with new and leaves it to delete itself once closed; the timer
    // and the state function go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_trouble->hide();

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole neither accepts nor rejects, so Start and Stop leave the dialog open.
    QPushButton* startButton = buttons->addButton(start, QDialogButtonBox::ActionRole);
    startButton->setObjectName(QStringLiteral("Start"));
    m_stop = buttons->addButton(stop, QDialogButtonBox::ActionRole);
    m_stop->setObjectName(QStringLiteral("Stop"));
    buttons->addButton(QDialogButtonBox::Close);
    connect(startButton, &QPushButton::clicked, this,
            [this] { request(&StartStopDialog::startRequested); });
    connect(m_stop, &QPushButton::clicked, this,
            [this] { request(&StartStopDialog::stopRequested); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(m_state);
    layout->addWidget(m_trouble);
    layout->addWidget(buttons);

    m_follow.setInterval(kFollowEvery);
    connect(&m_follow, &QTimer::timeout, this, &StartStopDialog::showState);
}

void StartStopDialog::followState(std::function<State()> state) {
    m_source = std::move(state);
    showState();
    m_follow.start();
}

void StartStopDialog::showState() {
    // Calling an empty std::function would throw, so nothing is shown before followState().
    if (!m_source)
        return;
    const State state = m_source();
    if (m_state->text() != state.text) {
        m_state->setText(state.text);
        fitLines();
    }
    m_stop->setEnabled(state.running);
}

void StartStopDialog::showTrouble(const QString& trouble) {
    m_trouble->setText(trouble);
    m_trouble->setVisible(!trouble.isEmpty());
    fitLines();
}

void StartStopDialog::request(void (StartStopDialog::*signal)()) {
    // Cleared before the signal, so that trouble the owner reports while handling it stays
    // visible. The state is read afterwards and shows the outcome without waiting for the timer.
    showTrouble({});
    emit(this->*signal)();
    showState();
}

void StartStopDialog::fitLines() {
    if (!isVisible())
        return; // showing sizes it to its lines
    // Makes the layout take in the new text now, before its height is asked for.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    // The minimum follows the need both ways, but the dialog itself only grows: 200 high and
    // needing 240 it becomes 240, and stays so when 200 would do again.
    setMinimumHeight(needed);
    if (height() < needed)
        resize(width(), needed);
}

} // namespace probe
