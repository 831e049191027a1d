#pragma once

#include <QList>
#include <QString>

namespace probe {

// One key that the operator set in a dialog: "ports/1", "record/folder". An empty value takes
// the key out of the file, so the system's default (or the built-in one) applies again.
struct SettingChange {
    QString key;
    QString value;
};

// Saves the changes into the user's settings file: the file's other lines (comments, keys of
// other sections, keys the programs do not know) stay as they are, a changed key keeps its
// place, a new one goes at the end of its section (a new section at the end of the file). The
// whole file is written anew beside the old one and then renamed over it, so a reader never sees
// half of it and a failure leaves the old one whole; the file written beside it is made new,
// never through a link. A settings file that is a symbolic link is refused, neither followed nor
// replaced. Creates the file's folder. False, with `error` in the operator's words, when it
// cannot.
bool SaveSettings(const QString& path, const QList<SettingChange>& changes, QString& error);

// A value as a line of the file holds it: quoted, with \ and " escaped, where QSettings would
// otherwise read it differently (commas, a semicolon, quotes, spaces at its ends).
QString SettingsValueText(const QString& value);

} // namespace probe
