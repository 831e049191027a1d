#pragma once

#include "link/CommPort.h"
#include "link/PortMap.h"

#include <QSerialPort>

#include <functional>

namespace probe {

// The serial port control on a real device through QSerialPort, used without an event loop:
// every operation pushes or pulls the bytes itself.
class SerialCommPort final : public CommPort {
  public:
    explicit SerialCommPort(PortMap portMap = {});
    ~SerialCommPort() override;

    void setCommPort(std::int16_t port) override;
    std::int16_t commPort() const override { return m_commPort; }
    void setSettings(const QString& settings) override;
    void setPortOpen(bool open) override;
    bool portOpen() const override { return m_port.isOpen(); }
    QString openAdvice() const override { return m_openAdvice; }

    void output(const QByteArray& text) override;
    QByteArray input() override;
    int inBufferCount() override;
    bool waitForInput(std::chrono::nanoseconds timeout) override;
    bool takeLost() override;

    QString deviceName() const { return m_device; } // the device of the last opening
    // The devices of the ports from the next opening on (the operator chose others).
    void setPortMap(PortMap portMap) { m_portMap = std::move(portMap); }

    void setLostHandler(std::function<void()> handler) override {
        m_lostHandler = std::move(handler);
    }

  private:
    void pullInput();
    void checkLost();
    void closeLost();

    PortMap m_portMap;
    QSerialPort m_port;
    QString m_device;
    QString m_openAdvice;
    std::int16_t m_commPort = 1;
    qint32 m_baud = 9600;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
    bool m_lost = false;
    bool m_checkPosted = false;
    // Set when a wait has just read in all that the driver held: the input that follows need not
    // ask the driver again.
    bool m_justWaited = false;
    std::function<void()> m_lostHandler;
};

} // namespace probe
