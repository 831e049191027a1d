#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace probe {

// Record...: start a recording into a file, or into a new file in a folder (and, ticked, into
// one every run), or stop the one that runs. The dialog only asks; its owner acts on
// startRequested() and stopRequested() and tells it how things stand with showState().
class RecordDialog : public QDialog {
    Q_OBJECT

  public:
    RecordDialog(const QString& folder, bool everyRun, QWidget* parent);

    QString file() const;
    QString folder() const;
    bool everyRun() const;
    // "Recording to /data/run.csv, 120 rows" or "Not recording"; the Stop button follows.
    void showState(const QString& state, bool recording);

  signals:
    void startRequested();
    void stopRequested();

  private:
    QLineEdit* m_file;
    QLineEdit* m_folder;
    QCheckBox* m_everyRun;
    QLabel* m_state;
    QWidget* m_stop;
};

} // namespace probe
