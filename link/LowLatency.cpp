#include "link/LowLatency.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace probe {

namespace {

// The adapter's latency timer as its driver shows it, or -1 where there is none.
int LatencyTimerMs(const QString& kernelName) {
    QFile timer(QStringLiteral("/sys/class/tty/%1/device/latency_timer").arg(kernelName));
    if (!timer.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int ms = timer.readAll().trimmed().toInt(&ok);
    return ok ? ms : -1;
}

} // namespace

QString LatencyAdvice(const QString& kernelName, int latencyTimerMs) {
    if (latencyTimerMs <= 1)
        return {};
    return QStringLiteral(
               "the USB adapter holds every reply back for %1 ms (its latency timer), which "
               "slows polling; its driver did not take the request for low latency. Install "
               "the package's udev rule and plug the adapter in again, or as root: echo 1 > "
               "/sys/class/tty/%2/device/latency_timer")
        .arg(latencyTimerMs)
        .arg(kernelName);
}

QString RequestLowLatency(int fd, const QString& device) {
#ifdef Q_OS_LINUX
    serial_struct serial{};
    // A pseudo-terminal's driver answers ENOTTY: it has nothing to hold back.
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return {};
    if (!(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &serial); // a refusal shows in the timer below
    }
    // "/dev/serial/by-id/usb-..." is a link to "/dev/ttyUSB0"; sysfs knows it as "ttyUSB0".
    const QString kernelName = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    return LatencyAdvice(kernelName, LatencyTimerMs(kernelName));
#else
    Q_UNUSED(fd);
    Q_UNUSED(device);
    return {};
#endif
}

} // namespace probe
