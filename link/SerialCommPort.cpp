#include "link/SerialCommPort.h"

#include "link/LinkLog.h"
#include "link/LowLatency.h"
#include "link/PortTrouble.h"

#include <QStringList>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace probe {

namespace {
// A frame is a few bytes; if the driver has not taken them within this, the line is dead.
constexpr int kWriteLimitMs = 1000;
} // namespace

SerialCommPort::SerialCommPort(PortMap portMap) : m_portMap(std::move(portMap)) {
    // Between queries nobody reads the port, but the event loop still watches it, and Qt 6.4
    // reports a hang-up there as a read error over and over at full speed. Close the port from
    // the event loop, once QSerialPort has finished its own notification.
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError error) {
                         if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
                             m_checkPosted)
                             return;
                         m_checkPosted = true;
                         QMetaObject::invokeMethod(
                             &m_port,
                             [this] {
                                 m_checkPosted = false;
                                 checkLost();
                             },
                             Qt::QueuedConnection);
                     });
}

SerialCommPort::~SerialCommPort() {
    if (m_port.isOpen())
        m_port.close();
}

void SerialCommPort::setCommPort(std::int16_t port) {
    if (port < kFirstPort || port > kLastPort)
        throw CommError(kPortNumberNotValid,
                        QStringLiteral("port number %1 is not valid").arg(port));
    if (m_port.isOpen())
        throw CommError(kPortAlreadyOpen, QStringLiteral("port already open"));
    m_commPort = port;
}

void SerialCommPort::setSettings(const QString& settings) {
    const QStringList parts = settings.split(QLatin1Char(','));
    bool baudOk = false;
    bool dataOk = false;
    const qint32 baud = parts.value(0).toInt(&baudOk);
    const int data = parts.value(2).toInt(&dataOk);
    const QString parity = parts.value(1).toLower();
    const QString stop = parts.value(3);
    const bool parityOk = parity == QLatin1String("n") || parity == QLatin1String("e") ||
                          parity == QLatin1String("o") || parity == QLatin1String("m") ||
                          parity == QLatin1String("s");
    const bool stopOk =
        stop == QLatin1String("1") || stop == QLatin1String("1.5") || stop == QLatin1String("2");
    if (parts.size() != 4 || !baudOk || baud <= 0 || !dataOk || data < 5 || data > 8 || !parityOk ||
        !stopOk)
        throw CommError(kSettingsNotValid,
                        QStringLiteral("settings \"%1\" not valid").arg(settings));

    m_baud = baud;
    m_dataBits = static_cast<QSerialPort::DataBits>(data);
    switch (parity.at(0).toLatin1()) {
    case 'e':
        m_parity = QSerialPort::EvenParity;
        break;
    case 'o':
        m_parity = QSerialPort::OddParity;
        break;
    case 'm':
        m_parity = QSerialPort::MarkParity;
        break;
    case 's':
        m_parity = QSerialPort::SpaceParity;
        break;
    default:
        m_parity = QSerialPort::NoParity;
        break;
    }
    m_stopBits = stop == QLatin1String("2")     ? QSerialPort::TwoStop
                 : stop == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                                                : QSerialPort::OneStop;
}

void SerialCommPort::setPortOpen(bool open) {
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        return;
    }
    if (m_port.isOpen())
        throw CommError(kPortAlreadyOpen, QStringLiteral("port already open"));

    m_device = m_portMap.device(m_commPort);
    // Never handed to the serial library as it stands: it would look for "ttyUSB0" under /dev
    // and say "No such file or directory" of a path nobody named.
    if (const QString trouble = DevicePathTrouble(m_device); !trouble.isEmpty())
        throw CommError(kPortNotAvailable, m_device + QStringLiteral(": ") + trouble);
    m_port.setPortName(m_device);
    m_port.setBaudRate(m_baud);
    m_port.setParity(m_parity);
    m_port.setDataBits(m_dataBits);
    m_port.setStopBits(m_stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString why = m_port.errorString();
        m_port.clearError();
        qCInfo(lcLink) << "port" << m_commPort << m_port.portName() << "not available:" << why;
        // Qt's words name the call that failed; the operator needs the device's own trouble.
        const QString trouble = DescribePortTrouble(m_device);
        throw CommError(kPortNotAvailable,
                        m_device + QStringLiteral(": ") + (trouble.isEmpty() ? why : trouble));
    }
    // Qt 6.4 keeps whatever the line delivered before we opened: drop it.
    m_port.clear();
    const QString advice = RequestLowLatency(m_port.handle(), m_device);
    m_openAdvice = advice.isEmpty() ? QString() : m_device + QStringLiteral(": ") + advice;
    m_lost = false;
    m_justWaited = false;
    qCInfo(lcLink) << "port" << m_commPort << "open on" << m_port.portName();
}

void SerialCommPort::output(const QByteArray& text) {
    if (!m_port.isOpen() || text.isEmpty())
        return;
    qCDebug(lcLinkWire) << "out" << text.toHex(' ');
    m_port.write(text);
    // Without an event loop write() only buffers: push the frame out now.
    m_port.flush();
    if (m_port.bytesToWrite() > 0)
        m_port.waitForBytesWritten(kWriteLimitMs);
    checkLost();
    if (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        qCWarning(lcLink) << "port" << m_commPort << "does not take output; closing it";
        closeLost();
    }
}

QByteArray SerialCommPort::input() {
    if (!m_port.isOpen())
        return {};
    const bool justWaited = std::exchange(m_justWaited, false);
    if (!justWaited || m_port.bytesAvailable() == 0)
        pullInput();
    if (!m_port.isOpen())
        return {};
    const QByteArray text = m_port.readAll();
    if (!text.isEmpty())
        qCDebug(lcLinkWire) << "in " << text.toHex(' ');
    return text;
}

int SerialCommPort::inBufferCount() {
    if (!m_port.isOpen())
        return 0;
    if (m_port.bytesAvailable() == 0)
        pullInput();
    return m_port.isOpen() ? static_cast<int>(m_port.bytesAvailable()) : 0;
}

bool SerialCommPort::waitForInput(std::chrono::nanoseconds timeout) {
    if (!m_port.isOpen())
        return false;
    if (m_port.bytesAvailable() > 0)
        return true;
    // QSerialPort waits in whole milliseconds: round up, so that a wait never ends early.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    m_port.waitForReadyRead(static_cast<int>(std::max<long long>(ms, 0)));
    checkLost();
    m_justWaited = m_port.isOpen() && m_port.bytesAvailable() > 0;
    return m_justWaited;
}

bool SerialCommPort::takeLost() {
    const bool lost = m_lost;
    m_lost = false;
    return lost;
}

// bytesAvailable() counts only Qt's own buffer, which grows only inside waitFor*: pull in what
// the line has delivered without waiting. When the driver holds nothing there is nothing to
// pull: asking it costs one call, where waitForReadyRead(0) polls, times out and signals it.
void SerialCommPort::pullInput() {
#ifdef Q_OS_UNIX
    int queued = 0;
    if (::ioctl(m_port.handle(), FIONREAD, &queued) == 0 && queued == 0)
        return;
#endif
    m_port.waitForReadyRead(0);
    checkLost();
}

// A hang-up shows as a read error that repeats for ever while the port stays "open", and
// waitForReadyRead then returns at once: any error but a time-out means the port is gone.
void SerialCommPort::checkLost() {
    const QSerialPort::SerialPortError error = m_port.error();
    if (error == QSerialPort::NoError)
        return;
    if (error == QSerialPort::TimeoutError) {
        m_port.clearError();
        return;
    }
    qCWarning(lcLink) << "port" << m_commPort << "lost:" << m_port.errorString();
    m_port.clearError();
    closeLost();
}

void SerialCommPort::closeLost() {
    m_port.close();
    m_lost = true;
    if (m_lostHandler)
        m_lostHandler();
}

} // namespace probe
