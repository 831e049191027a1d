#pragma once

#include "LevelDecoding.h"
#include "PortMap.h"

namespace probe {

// What the programs take from where they are started. Only their entry points call these; below
// them the port map and the scratch file are values handed in.

// Port n opens the device in the environment variable PROBE_CONSOLE_PORT<n> when it is set (and
// not empty); otherwise the device `map` names for it (the settings file's).
PortMap PortMapFromEnvironment(PortMap map = {});

// "flt2str" in the current directory.
ScratchFile ScratchFileInWorkingDirectory();

// "flt2str" in the user's runtime folder ($XDG_RUNTIME_DIR/probe-console), for a console started
// from the desktop's menu, whose current directory is the home folder.
ScratchFile ScratchFileInRuntimeFolder();

} // namespace probe
