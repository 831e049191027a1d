/*
 * Asks where readings are to be recorded, as a file or a folder, and passes Start and Stop on as
 * signals. The owner reads file(), folder() and everyRun() when a signal arrives, and reports back
 * through showState(). Nothing here opens a file or decides between the two fields when both are
 * filled.
 */
#include "console/RecordDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace probe {

RecordDialog::RecordDialog(const QString& folder, bool everyRun, QWidget* parent)
    : QDialog(parent), m_file(new QLineEdit(this)), m_folder(new QLineEdit(folder, this)),
      m_everyRun(new QCheckBox(QStringLiteral("&every run"), this)), m_state(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Record"));
    setObjectName(QStringLiteral("RecordDialog"));
    m_file->setObjectName(QStringLiteral("RecordFile"));
    m_file->setPlaceholderText(QStringLiteral("a CSV file, appended to"));
    m_folder->setObjectName(QStringLiteral("RecordFolder"));
    m_folder->setPlaceholderText(QStringLiteral("a folder: a new file named by the start time"));
    m_everyRun->setObjectName(QStringLiteral("RecordEveryRun"));
    m_everyRun->setChecked(everyRun);
    m_state->setTextFormat(Qt::PlainText);

    // Opens the file or folder chooser at the path now in the field. A cancelled chooser returns
    // an empty string, which leaves the field as it was.
    const auto browse = [this](QLineEdit* edit, bool folderWanted) {
        // The overwrite question is turned off because an existing file is appended to, not
        // replaced.
        const QString chosen =
            folderWanted ? QFileDialog::getExistingDirectory(this, QString(), edit->text())
                         : QFileDialog::getSaveFileName(this, QString(), edit->text(),
                                                        QStringLiteral("CSV (*.csv)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty())
            edit->setText(chosen);
    };
    // Builds one form line: the field, which takes the spare width, its Browse button and an
    // optional extra widget. The helper runs only during construction, so it may hold browse by
    // reference.
    const auto row = [this, &browse](QLineEdit* edit, bool folderWanted, QWidget* extra) {
        auto* line = new QHBoxLayout;
        line->addWidget(edit, 1);
        auto* pick = new QPushButton(QStringLiteral("Browse..."), this);
        // The click handler outlives the constructor, so it holds its own copy of browse; a
        // reference would dangle by the first click.
        connect(pick, &QPushButton::clicked, this,
                [browse, edit, folderWanted] { browse(edit, folderWanted); });
        line->addWidget(pick);
        if (extra)
            line->addWidget(extra);
        return line;
    };
    auto* form = new QFormLayout;
    // The labels' letters reach their fields with Alt, as the buttons' do.
    auto* folderLabel = new QLabel(QStringLiteral("or f&older:"), this);
    // The buddy is set by hand because the form row holds a layout, and QFormLayout makes a buddy
    // by itself only for a single widget.
    folderLabel->setBuddy(m_folder);
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), this);
    fileLabel->setBuddy(m_file);
    form->addRow(fileLabel, row(m_file, false, nullptr));
    form->addRow(folderLabel, row(m_folder, true, m_everyRun));

    auto* buttons = new QDialogButtonBox(this);
    // The action role neither accepts nor rejects the dialog, so it stays open after Start or Stop
    // and can show the new state.
    QPushButton* start = buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::ActionRole);
    start->setObjectName(QStringLiteral("RecordStart"));
    auto* stop = buttons->addButton(QStringLiteral("S&top"), QDialogButtonBox::ActionRole);
    stop->setObjectName(QStringLiteral("RecordStop"));
    m_stop = stop;
    buttons->addButton(QDialogButtonBox::Close);
    connect(start, &QPushButton::clicked, this, &RecordDialog::startRequested);
    connect(stop, &QPushButton::clicked, this, &RecordDialog::stopRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_state);
    layout->addWidget(buttons);
}

// Empty, or nothing but spaces, comes back as an empty string; whether the path can be used is not
// checked here.
QString RecordDialog::file() const {
    return m_file->text().trimmed();
}

QString RecordDialog::folder() const {
    return m_folder->text().trimmed();
}

bool RecordDialog::everyRun() const {
    return m_everyRun->isChecked();
}

// Stop is enabled only while recording; Start stays enabled either way, so the owner must expect
// startRequested() during a recording too.
void RecordDialog::showState(const QString& state, bool recording) {
    m_state->setText(state);
    m_stop->setEnabled(recording);
}

} // namespace probe
