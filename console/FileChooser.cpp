/*
 * Makes Browse... buttons that fill a line edit with a chosen path. A click opens a new dialog,
 * set up for the kind of choice, and returns at once; the path arrives later through the dialog's
 * signal.
 */
#include "console/FileChooser.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace probe {

namespace {

void Choose(QLineEdit& field, FileChoice choice, const QString& title, const QString& filter) {
    auto* dialog = new QFileDialog(field.window(), title, field.text().trimmed());
    dialog->setObjectName(QStringLiteral("FileChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    switch (choice) {
    case FileChoice::FileToWrite:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setOption(QFileDialog::DontConfirmOverwrite); // a recording is appended to
        break;
    case FileChoice::ExistingFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileChoice::FileToRead:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    }
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    // The field is the connection's context: if it is destroyed while the dialog is open, the
    // connection goes with it and the captured reference is not used. A cancelled dialog sends no
    // fileSelected, so the field keeps its text.
    QObject::connect(dialog, &QFileDialog::fileSelected, &field, [&field](const QString& chosen) {
        if (!chosen.isEmpty())
            field.setText(chosen);
    });
    dialog->open();
}

} // namespace

QPushButton* BrowseButton(QLineEdit& field, FileChoice choice, const QString& title,
                          const QString& filter, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Browse..."), parent);
    // Everything but the field is captured by value, since the caller's title and filter may be
    // gone by the time of the click.
    QObject::connect(button, &QPushButton::clicked, &field,
                     [&field, choice, title, filter] { Choose(field, choice, title, filter); });
    return button;
}

} // namespace probe
