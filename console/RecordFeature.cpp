/*
 * Ties the recording dialog to the recorder among the assembly's outputs and to the saved
 * settings. The dialog's signals lead to start(), which replaces the recording, or to its removal,
 * and its closing leads to save(). The menu, the strip and the dialog look the recorder up anew
 * each time, so none keeps a pointer to one since replaced.
 */
#include "console/RecordFeature.h"

#include "assembly/ProgramOptions.h"
#include "console/ConsoleAssembly.h"
#include "console/RecordDialog.h"
#include "readings/CsvRecorder.h"

#include <QDateTime>
#include <QFileInfo>

namespace probe {

RecordFeature::RecordFeature(ConsoleAssembly& assembly, MenuSettings& settings, RecordPolicy policy)
    : m_assembly(assembly), m_settings(settings), m_policy(policy) {}

CsvRecorder* RecordFeature::recorder() const {
    return m_assembly.outputs().find<CsvRecorder>();
}

QString RecordFeature::recordingText() const {
    const CsvRecorder* running = recorder();
    if (!running)
        return QStringLiteral("Not recording");
    return QStringLiteral("Recording to %1, %2 rows").arg(running->name()).arg(running->rows());
}

QString RecordFeature::stripText() const {
    const CsvRecorder* running = recorder();
    if (!running)
        return QStringLiteral("Not recording");
    return QStringLiteral("Recording %1, %2 rows")
        .arg(QFileInfo(running->name()).fileName())
        .arg(running->rows());
}

QString RecordFeature::state() const {
    return recorder() ? recordingText() : QString();
}

void RecordFeature::open() {
    // A reference into the settings, read here only for the fields' first values.
    const RecordSettings& saved = m_settings.saved().record;
    auto* dialog = new RecordDialog(saved.folder, saved.automatic, &m_assembly.form());
    dialog->followState([this] {
        return StartStopDialog::State{recordingText(), recorder() != nullptr};
    });
    connect(dialog, &RecordDialog::startRequested, this, [this, dialog] { start(*dialog); });
    connect(dialog, &RecordDialog::stopRequested, this,
            [this] { RemoveRecording(m_assembly.outputs()); });
    // Runs however the dialog ends, Escape included. Its fields can still be read, since Qt
    // deletes a WA_DeleteOnClose dialog later, from the event loop.
    connect(dialog, &QDialog::finished, this,
            [this, dialog] { save(dialog->folder(), dialog->everyRun()); });
    dialog->open();
}

void RecordFeature::start(RecordDialog& dialog) {
    QString file = dialog.file();
    // A named file wins over the folder: "run.csv" with "/data" records into run.csv, and only a
    // blank file field gets a name made from the present time.
    if (file.isEmpty() && !dialog.folder().isEmpty())
        file = RecordFileIn(dialog.folder(), QDateTime::currentDateTime());
    if (file.isEmpty()) {
        dialog.showTrouble(QStringLiteral("Name a file or a folder to record into."));
        return;
    }
    ProgramOptions options;
    options.recordFile = file;
    options.recordPolicy = m_policy;
    QString error;
    if (!ReplaceRecording(m_assembly.outputs(), options, SiteTellingInto(m_assembly, error)))
        dialog.showTrouble(error);
}

void RecordFeature::save(const QString& typed, bool everyRun) {
    RecordSettings& saved = m_settings.saved().record;
    // The file keeps a full path: a relative one would depend on where the next run starts.
    const QString folder = typed.isEmpty() ? typed : QFileInfo(typed).absoluteFilePath();
    // A tick without a folder counts as off, and the folder saved earlier is kept.
    const bool automatic = everyRun && !folder.isEmpty();
    QList<SettingChange> changes;
    if (!folder.isEmpty() && folder != saved.folder)
        changes.append({QStringLiteral("record/folder"), folder});
    if (automatic != saved.automatic)
        changes.append({QStringLiteral("record/automatic"),
                        automatic ? QStringLiteral("true") : QStringLiteral("false")});
    // The settings in memory change only after the write succeeds, so after a failure the next
    // close still finds the difference and tries again.
    if (!m_settings.save(changes))
        return;
    if (!folder.isEmpty())
        saved.folder = folder;
    saved.automatic = automatic;
}

} // namespace probe
