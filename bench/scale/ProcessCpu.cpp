#include "ProcessCpu.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace probe::scale {

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double Ticks() {
    static const double ticks = double(::sysconf(_SC_CLK_TCK));
    return ticks;
}

} // namespace

double ProcessCpuSeconds(qint64 pid) {
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name in parentheses may hold spaces; the fields after it are numbered from 3 (state),
    // utime is field 14 and stime field 15.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / Ticks();
}

long ProcessRssKib(qint64 pid) {
    for (const QByteArray& line : ReadAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

MachineCpu ReadMachineCpu() {
    // "cpu  user nice system idle iowait irq softirq steal ..."
    const QByteArray first = ReadAll(QStringLiteral("/proc/stat")).split('\n').value(0);
    const QList<QByteArray> fields = first.simplified().split(' ');
    MachineCpu cpu;
    for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
        const double seconds = fields[i].toDouble() / Ticks();
        cpu.totalSeconds += seconds;
        if (i != 4 && i != 5) // idle and iowait
            cpu.busySeconds += seconds;
    }
    return cpu;
}

} // namespace probe::scale
