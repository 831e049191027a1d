#pragma once

#include "assembly/ProgramOptions.h"
#include "link/LevelDecoding.h"

#include <QByteArray>

#include <vector>

namespace probe {

// The one file that reads or writes the environment. Only the programs' entry points call it;
// below them the port map, the password and the scratch file are values handed in.

// Port n opens the device in PROBE_CONSOLE_PORT<n> when it is set (and not empty), a relative
// path taken from the current folder; the settings files are where XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS say (SettingsPathsFrom); the broker's password comes from
// PROBE_CONSOLE_MQTT_PASSWORD and is taken out of the environment (its bytes overwritten), so
// that no child process, /proc/<pid>/environ or core dump holds it afterwards.
// The state folder is $XDG_STATE_HOME/probe-console (~/.local/state/probe-console without it).
// The alarms are read from the user's settings file.
StartEnvironment TakeStartEnvironment();

// The desktop's pictures folder (XDG_PICTURES_DIR of the user's dirs), where the console first
// proposes to save a picture.
QString PicturesFolder();

// "flt2str" in the current directory.
ScratchFile ScratchFileInWorkingDirectory();

// "flt2str" in the user's runtime folder ($XDG_RUNTIME_DIR/probe-console), for a console started
// from the desktop's menu, whose current directory is the home folder.
ScratchFile ScratchFileInRuntimeFolder();

// A variable of this process's environment that the program sets for itself when the user has
// not: Qt's platform settings, read when the QApplication is made.
struct EnvironmentDefault {
    QByteArray name;
    QByteArray value;
};
void SetEnvironmentDefaults(const std::vector<EnvironmentDefault>& defaults);

} // namespace probe
