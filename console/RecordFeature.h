#pragma once

#include "console/MenuFeature.h"
#include "console/MenuSettings.h"
#include "values/RecordPolicy.h"

namespace probe {

class ConsoleAssembly;
class CsvRecorder;
class RecordDialog;

// Record...: starts a recording into a file, or into a new file in a folder, in place of the one
// that runs, and stops it. The menu says where it records and how many rows it has written,
// the dialog too while it shows. As the dialog closes, the folder and "every run" are saved
// ([record]). Its recordings write as `policy` says (the line's over the settings file's).
class RecordFeature final : public MenuFeature {
  public:
    RecordFeature(ConsoleAssembly& assembly, MenuSettings& settings, RecordPolicy policy);

    QString text() const override { return QStringLiteral("Record..."); }
    QString state() const override;
    void open() override;
    QString aboutLine() const override { return recordingText(); }
    // "Recording run.csv, 120 rows": the file's name alone.
    QString stripText() const override;

  private:
    CsvRecorder* recorder() const;
    // "Recording to /data/run.csv, 120 rows" or "Not recording".
    QString recordingText() const;
    void start(RecordDialog& dialog);
    void save(const QString& typed, bool everyRun);

    ConsoleAssembly& m_assembly;
    MenuSettings& m_settings;
    RecordPolicy m_policy;
};

} // namespace probe
