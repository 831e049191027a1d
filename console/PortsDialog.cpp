/*
 * Builds readable labels for the machine's serial devices and runs the dialog that assigns a
 * device to each port. The constructor makes an editable list and a trouble line per port, both
 * kept in arrays indexed by port number, and showTrouble() refreshes a port's line once its text
 * is settled. accept() lets the dialog close only when no field fails the path check, and the
 * caller then reads the result through named(). Saving is left to the caller.
 */
#include "console/PortsDialog.h"

#include "link/PortTrouble.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace probe {

namespace {
const QString kByIdFolder = QStringLiteral("/dev/serial/by-id");
} // namespace

QString SerialDeviceLabel(const QString& maker, const QString& product, const QString& serial,
                          const QString& path) {
    // A maker repeated as the product is said once: "FTDI" with "FTDI" gives "FTDI", while "FTDI"
    // with "FT232R USB UART" gives both.
    QStringList words;
    for (const QString& word : {maker.trimmed(), product.trimmed()})
        if (!word.isEmpty() && !words.contains(word))
            words.append(word);
    QString label =
        words.isEmpty() ? QStringLiteral("built-in serial port") : words.join(QLatin1Char(' '));
    if (!serial.trimmed().isEmpty())
        label += QStringLiteral(", serial ") + serial.trimmed();
    return label + QStringLiteral(" — ") + path;
}

std::vector<SerialDevice> MachineSerialDevices() {
    // The stable names of USB adapters, by the device they lead to.
    QHash<QString, QString> byId;
    // QDir::System is needed because these links lead to device nodes, which QDir::Files alone
    // leaves out. Without the folder the list is empty and the devices keep their system paths.
    const QFileInfoList links = QDir(kByIdFolder).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo& link : links)
        byId.insert(link.canonicalFilePath(), link.absoluteFilePath());

    std::vector<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // Both sides are resolved paths: a link whose canonical path is /dev/ttyUSB0 replaces that
        // location, and a device without a link falls back to the location itself.
        const QString path = byId.value(info.systemLocation(), info.systemLocation());
        devices.push_back({path, SerialDeviceLabel(info.manufacturer(), info.description(),
                                                   info.serialNumber(), path)});
    }
    return devices;
}

PortsDialog::PortsDialog(const Named& named, std::vector<SerialDevice> devices,
                         std::function<QString(const QString&)> trouble, QWidget* parent)
    : QDialog(parent), m_troubleOf(std::move(trouble)) {
    setWindowTitle(QStringLiteral("Ports"));
    setObjectName(QStringLiteral("PortsDialog"));
    auto* grid = new QGridLayout;
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const auto at = static_cast<std::size_t>(n);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("PortDevice%1").arg(n));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumContentsLength(48);
        combo->lineEdit()->setPlaceholderText(PortMap::defaultDevice(n) +
                                              QStringLiteral(" (the default)"));
        for (const SerialDevice& device : devices)
            combo->addItem(device.label, device.path);
        // Must follow the addItem() calls: the first item added to an empty combo box becomes
        // current and fills the field, so an unnamed port would otherwise show the first device.
        combo->setEditText(named[at]);
        // A device picked from the list stands in the field by its path.
        connect(combo, &QComboBox::activated, this, [this, combo, n](int index) {
            combo->setEditText(combo->itemData(index).toString());
            showTrouble(n);
        });
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                [this, n] { showTrouble(n); });
        auto* why = new QLabel(this);
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        m_device[at] = combo;
        m_trouble[at] = why;
        // Each port takes two grid rows, so port 3 has its field in row 4 and its trouble line in
        // row 5.
        grid->addWidget(new QLabel(QStringLiteral("Port %1").arg(n), this), 2 * (n - 1), 0);
        grid->addWidget(combo, 2 * (n - 1), 1);
        grid->addWidget(why, 2 * (n - 1) + 1, 1);
        // Reads m_device and m_trouble for this port, so both have to be stored before it runs.
        showTrouble(n);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

PortsDialog::Named PortsDialog::named() const {
    Named named;
    for (int n = kFirstPort; n <= kLastPort; ++n)
        named[static_cast<std::size_t>(n)] =
            m_device[static_cast<std::size_t>(n)]->currentText().trimmed();
    return named;
}

void PortsDialog::accept() {
    // An empty field passes, as it stands for the default. What m_troubleOf reports does not hold
    // the dialog open, so a device that is unplugged at the moment can still be chosen if its path
    // passes.
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        QComboBox* combo = m_device[static_cast<std::size_t>(n)];
        const QString device = combo->currentText().trimmed();
        if (!device.isEmpty() && !DevicePathTrouble(device).isEmpty()) {
            showTrouble(n);
            combo->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void PortsDialog::showTrouble(int port) {
    const auto at = static_cast<std::size_t>(port);
    QString device = m_device[at]->currentText().trimmed();
    if (device.isEmpty())
        device = PortMap::defaultDevice(port);
    // The callback may be empty, and calling an empty std::function throws; without one no trouble
    // is shown.
    const QString why = m_troubleOf ? m_troubleOf(device) : QString();
    m_trouble[at]->setText(why.isEmpty() ? QString()
                                         : QStringLiteral("cannot be opened now: ") + why);
    m_trouble[at]->setVisible(!why.isEmpty());
}

} // namespace probe
