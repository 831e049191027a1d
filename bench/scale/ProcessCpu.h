#pragma once

#include <QtGlobal>

namespace probe::scale {

// CPU seconds a process has used so far, user and system (/proc/<pid>/stat); -1 when it is gone.
double ProcessCpuSeconds(qint64 pid);

// Its resident set in KiB (VmRSS in /proc/<pid>/status); -1 when it is gone.
long ProcessRssKib(qint64 pid);

// CPU time of the whole machine so far, all cores together (/proc/stat): what the other programs
// on a shared machine took shows beside ours.
struct MachineCpu {
    double busySeconds = 0;
    double totalSeconds = 0;
};
MachineCpu ReadMachineCpu();

} // namespace probe::scale
