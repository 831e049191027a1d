#pragma once

#include "link/PortMap.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;

namespace probe {

// A serial device of this machine, named the way people recognise it.
struct SerialDevice {
    QString path;  // a USB adapter's stable /dev/serial/by-id name where it has one
    QString label; // "FTDI FT232R USB UART, serial A50285BI — /dev/serial/by-id/usb-FTDI_..."
};

// The label of a device from what its driver reports. A USB adapter is named by maker, product
// and serial number; a built-in port ("ttyS0", no maker) as such.
QString SerialDeviceLabel(const QString& maker, const QString& product, const QString& serial,
                          const QString& path);

// The machine's serial devices (pseudo-terminals are not among them: type their path).
std::vector<SerialDevice> MachineSerialDevices();

// Ports...: for each port 1 to 9 the device it opens, picked from the machine's devices or typed,
// with why it cannot be opened now. Empty means the port's default.
class PortsDialog : public QDialog {
    Q_OBJECT

  public:
    using Named = std::array<QString, kLastPort + 1>; // by port number; 0 unused
    // `trouble` says why a device cannot be opened now (empty when it can).
    PortsDialog(const Named& named, std::vector<SerialDevice> devices,
                std::function<QString(const QString&)> trouble, QWidget* parent);

    Named named() const;
    // OK: taken only when every device is named by its full path; otherwise the first that is
    // not keeps the dialog open, with the focus and the reason beside it.
    void accept() override;

  private:
    void showTrouble(int port);

    std::array<QComboBox*, kLastPort + 1> m_device{};
    std::array<QLabel*, kLastPort + 1> m_trouble{};
    std::function<QString(const QString&)> m_troubleOf;
};

} // namespace probe
