#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace probe {

// What a Browse... button chooses.
enum class FileChoice {
    FileToWrite,    // a file, new or to append to (never asks to overwrite)
    ExistingFolder, // a folder
    FileToRead,     // a file that is there
};

// A Browse... button beside `field`: it opens a file dialog over the field's window that starts
// where the field points and, once a file is chosen, puts its path in the field. The dialog is
// shown with open() (window-modal) and answers through its signal: the polling loop goes on
// while the operator looks for a file. `filter` names the files offered ("CSV (*.csv)"); empty:
// every file.
QPushButton* BrowseButton(QLineEdit& field, FileChoice choice, const QString& title,
                          const QString& filter, QWidget* parent);

} // namespace probe
