#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

class QFormLayout;
class QLabel;
class QPushButton;

namespace probe {

// The shape that Record..., Publish to a broker... and Instrument (SCPI)... share: a form of
// fields, a state line that says how things stand, the reason when a request could not be done,
// and Start, Stop (as the feature names them) and Close. The dialog only asks: its owner acts on
// startRequested() and stopRequested(). It is shown with open(), window-modal, and never runs a
// loop of its own.
class StartStopDialog : public QDialog {
    Q_OBJECT

  public:
    // How the feature stands: the state line's words and whether there is something to stop.
    struct State {
        QString text; // "Recording to /data/run.csv, 120 rows", "Not recording"
        bool running = false;
    };

    // The state line follows `state`: at once, after each request, and every second while the
    // dialog shows, so that what changes on its own (the rows, the clients, the broker's
    // connection) is told as it stands.
    void followState(std::function<State()> state);
    // Tells the state anew (after an answer that came later than its request).
    void showState();
    // Why the last request could not be done, under the state line; empty: it could. The dialog
    // grows to show it whole, never over its fields.
    void showTrouble(const QString& trouble);

  signals:
    void startRequested();
    void stopRequested();

  protected:
    // `start` and `stop` are the buttons' words, with their Alt letters ("&Start", "S&top").
    StartStopDialog(const QString& title, const QString& start, const QString& stop,
                    QWidget* parent);
    // The fields, a row each, as the feature lays them out.
    QFormLayout& form() { return *m_form; }

  private:
    void request(void (StartStopDialog::*signal)());
    // Grows the dialog to the height its wrapped lines need at its width.
    void fitLines();

    QFormLayout* m_form;
    QLabel* m_state;
    QLabel* m_trouble;
    QPushButton* m_stop;
    QTimer m_follow;
    std::function<State()> m_source;
};

} // namespace probe
