#pragma once

#include "console/StartStopDialog.h"

#include <QString>

class QCheckBox;
class QLineEdit;

namespace probe {

// Record...: start a recording into a file, or into a new file in a folder (and, ticked, into
// one every run), or stop the one that runs.
class RecordDialog final : public StartStopDialog {
    Q_OBJECT

  public:
    RecordDialog(const QString& folder, bool everyRun, QWidget* parent);

    QString file() const;
    QString folder() const;
    bool everyRun() const;

  private:
    QLineEdit* m_file;
    QLineEdit* m_folder;
    QCheckBox* m_everyRun;
};

} // namespace probe
