#pragma once

#include "assembly/OutputBuilder.h"
#include "assembly/ProgramOptions.h"
#include "readings/Corrections.h"

#include <memory>

namespace probe {

// The probes' correction tables in the folder the options name (--corrections, [corrections]
// folder=), read as the program starts. The tables that cannot be used are told in one notice,
// each with its file and line (their probes' readings stay their own, marked uncal); a table past
// its due date is told through the same notice the first time it applies. Null when no folder is
// named, or when the folder cannot be read (told through site.refused: the program runs without
// tables, or ends).
std::unique_ptr<Corrections> StartCorrections(const ProgramOptions& options,
                                              const OutputSite& site);

} // namespace probe
