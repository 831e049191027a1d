#pragma once

#include "LevelDecoding.h"
#include "PortMap.h"

namespace probe {

// What the programs take from where they are started. Only their entry points call these; below
// them the port map and the scratch file are values handed in.

// Port n opens the device in the environment variable PROBE_CONSOLE_PORT<n> when it is set.
PortMap PortMapFromEnvironment();

// "flt2str" in the current directory.
ScratchFile ScratchFileInWorkingDirectory();

} // namespace probe
