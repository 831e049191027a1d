#pragma once

// What a process uses: its CPU time and its memory, read the same way by the tests and the
// benchmarks. Linux only (/proc and the CPU clocks of other processes).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <pthread.h>
#include <sys/types.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace probe::test {

// The CPU clock of this thread: the console's own time, without a simulator's thread. Another
// thread may read it too.
inline clockid_t ThisThreadsCpuClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

// The CPU clock of this whole process.
constexpr clockid_t kThisProcessCpuClock = CLOCK_PROCESS_CPUTIME_ID;

// The CPU clock of another process, a program the test started; false when there is none.
inline bool ProcessCpuClock(pid_t pid, clockid_t& clock) {
    return clock_getcpuclockid(pid, &clock) == 0;
}

// The CPU seconds used so far on one of the clocks above.
inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU seconds a process has used so far, user and system; -1 when there is no such process.
inline double ProcessCpuSeconds(pid_t pid) {
    clockid_t clock{};
    return ProcessCpuClock(pid, clock) ? CpuSeconds(clock) : -1;
}

// A field in kB of /proc/<pid>/status ("VmRSS:", "VmHWM:"); -1 when the process is gone.
inline long ProcessStatusKib(pid_t pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Its resident set now, and the highest it has been, in KiB.
inline long ProcessRssKib(pid_t pid) {
    return ProcessStatusKib(pid, "VmRSS:");
}
inline long ProcessPeakRssKib(pid_t pid) {
    return ProcessStatusKib(pid, "VmHWM:");
}

// CPU time of the whole machine so far, all cores together (/proc/stat): what the other programs
// on a shared machine took shows beside ours.
struct MachineCpu {
    double busySeconds = 0;
    double totalSeconds = 0;
};
inline MachineCpu ReadMachineCpu() {
    QFile stat(QStringLiteral("/proc/stat"));
    MachineCpu cpu;
    if (!stat.open(QIODevice::ReadOnly))
        return cpu;
    // "cpu  user nice system idle iowait irq softirq steal ..."
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
        const double seconds = fields[i].toDouble() / ticks;
        cpu.totalSeconds += seconds;
        if (i != 4 && i != 5) // idle and iowait
            cpu.busySeconds += seconds;
    }
    return cpu;
}

// Lets time pass, a look at a time, until the CPU time on `clock` has risen by less than 2 % of
// the time in each of two looks in a row, or `limit` has passed; false when it did not settle. A
// program that sleeps settles within a few looks; one that spins never does. `pass` lets a look
// go by: a sleep, or this thread's event loop when the clock is its own.
inline bool WaitForCpuToSettle(
    clockid_t clock, std::chrono::milliseconds limit,
    const std::function<void(std::chrono::milliseconds)>& pass =
        [](std::chrono::milliseconds look) { std::this_thread::sleep_for(look); },
    std::chrono::milliseconds look = std::chrono::milliseconds(100)) {
    using Steady = std::chrono::steady_clock;
    constexpr double kIdleShare = 0.02;
    const auto deadline = Steady::now() + limit;
    int quietLooks = 0;
    double cpu = CpuSeconds(clock);
    auto at = Steady::now();
    while (at < deadline) {
        pass(look);
        const double cpuNow = CpuSeconds(clock);
        const auto now = Steady::now();
        const double wall = std::chrono::duration<double>(now - at).count();
        quietLooks = cpuNow - cpu < kIdleShare * wall ? quietLooks + 1 : 0;
        if (quietLooks == 2)
            return true;
        cpu = cpuNow;
        at = now;
    }
    return false;
}

} // namespace probe::test
