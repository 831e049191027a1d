/*
 * Fills the form that StartStopDialog supplies with a file row and a folder row, and hands back
 * what they hold; it starts, stops and saves nothing itself. RecordFeature reads the getters at
 * each start request and again when the dialog finishes, so they read the widgets as they stand
 * then. The file field opens empty, while the folder and the tick open as the caller passes them.
 */
#include "console/RecordDialog.h"

#include "console/FileChooser.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace probe {

RecordDialog::RecordDialog(const QString& folder, bool everyRun, QWidget* parent)
    : StartStopDialog(QStringLiteral("Record"), QStringLiteral("&Start"), QStringLiteral("S&top"),
                      parent),
      m_file(new QLineEdit(this)), m_folder(new QLineEdit(folder, this)),
      m_everyRun(new QCheckBox(QStringLiteral("&every run"), this)) {
    setObjectName(QStringLiteral("RecordDialog"));
    m_file->setObjectName(QStringLiteral("RecordFile"));
    m_file->setPlaceholderText(QStringLiteral("a CSV file, appended to"));
    m_folder->setObjectName(QStringLiteral("RecordFolder"));
    m_folder->setPlaceholderText(QStringLiteral("a folder: a new file named by the start time"));
    m_everyRun->setObjectName(QStringLiteral("RecordEveryRun"));
    m_everyRun->setChecked(everyRun);

    // The row layouts have no parent until addRow() gives them to the form, which owns them from
    // then on.
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(BrowseButton(*m_file, FileChoice::FileToWrite,
                                    QStringLiteral("Record into a file"),
                                    QStringLiteral("CSV (*.csv)"), this));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(BrowseButton(*m_folder, FileChoice::ExistingFolder,
                                      QStringLiteral("Record into a folder"), QString(), this));
    folderRow->addWidget(m_everyRun);

    // The labels' letters reach their fields with Alt, as the buttons' do.
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), this);
    // Set by hand, because a form row that holds a layout has no single widget to become the
    // label's buddy.
    fileLabel->setBuddy(m_file);
    auto* folderLabel = new QLabel(QStringLiteral("or f&older:"), this);
    folderLabel->setBuddy(m_folder);
    form().addRow(fileLabel, fileRow);
    form().addRow(folderLabel, folderRow);
}

// A field of blanks alone reads as empty, which RecordFeature::start() takes as no file named.
QString RecordDialog::file() const {
    return m_file->text().trimmed();
}

QString RecordDialog::folder() const {
    return m_folder->text().trimmed();
}

bool RecordDialog::everyRun() const {
    return m_everyRun->isChecked();
}

} // namespace probe
