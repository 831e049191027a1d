#pragma once

namespace probe {

// What the command line asks of the program before it starts anything: its usage (--help, -h),
// its version (--version), or to run. The first of them counts.
enum class InfoRequest { Run, Help, Version };
InfoRequest ReadInfoRequest(int argc, const char* const* argv);

// What --help prints: every option, the ports' devices and the files the console keeps.
const char* ConsoleUsage();

} // namespace probe
