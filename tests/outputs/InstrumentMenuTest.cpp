// Instrument (SCPI)... on the window's menu, offscreen, on the scripted port: Start listens where
// the field says and saves that key alone, a real client is answered from the scan that ran before
// the server started, the menu and About say how it stands, Stop closes it and takes the key out.
#include "Broker.h"
#include "ConsoleUnderTest.h"
#include "FakePort.h"
#include "FileText.h"
#include "ManualClock.h"
#include "QStringPrinting.h"
#include "ScpiClient.h"
#include "Waits.h"
#include "console/DesktopMenu.h"
#include "console/InstrumentDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// A loopback port that something else listens on for as long as it lives.
class HeldPort {
  public:
    HeldPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), size) == 0 && ::listen(m_fd, 1) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
    }
    ~HeldPort() { ::close(m_fd); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port = 0;

  private:
    int m_fd;
};

// The console with FT71W 0505 found at 05 by a scan that ran before the menu was opened, and a
// settings file of the operator's own.
struct MenuRig {
    MenuRig() {
        port.setPortOpen(true);
        port.setResponder([](const QByteArray& frame) {
            std::vector<FakePort::Piece> reply;
            if (frame == "#05?v*")
                reply.push_back({20ms, "FT71W 0505*"});
            if (frame == "#05?T*") {
                const float level = 12.5f;
                QByteArray bytes(4, '\0');
                std::memcpy(bytes.data(), &level, 4); // little-endian machine
                reply.push_back({10ms, "T" + bytes});
            }
            return reply;
        });
        under.scan("05", "05");
        under.form.setTimerLevEnabled(false);
    }

    InstrumentDialog* open() {
        for (const MenuEntry& entry : menu.entries())
            if (entry.text.startsWith(QLatin1String("Instrument (SCPI)...")))
                entry.run();
        return under.form.findChild<InstrumentDialog*>();
    }
    QString menuText() {
        for (const MenuEntry& entry : menu.entries())
            if (entry.text.startsWith(QLatin1String("Instrument (SCPI)...")))
                return entry.text;
        return {};
    }
    static void press(InstrumentDialog& dialog, const char* button) {
        dialog.findChild<QPushButton*>(QLatin1String(button))->click();
    }
    static void type(InstrumentDialog& dialog, const QString& listen, const QString& allow = {}) {
        dialog.findChild<QLineEdit*>(QStringLiteral("ListenEdit"))->setText(listen);
        dialog.findChild<QLineEdit*>(QStringLiteral("AllowEdit"))->setText(allow);
    }
    static QString state(InstrumentDialog& dialog) {
        return dialog.findChild<QLabel*>(QStringLiteral("InstrumentState"))->text();
    }

    static constexpr const char* kFile = "; the bench's own\n[ports]\n1=/dev/ttyUSB0\n"
                                         "[lab]\nbench=7\n";
    // The settings file in the rig's folder, as the program would have read it.
    ProgramOptions withSettings() const {
        ProgramOptions read;
        read.settingsPaths = {dir.filePath(QStringLiteral("user.conf")),
                              dir.filePath(QStringLiteral("system.conf"))};
        QFile file(read.settingsPaths.user);
        if (file.open(QIODevice::WriteOnly))
            file.write(kFile);
        return read;
    }
    std::string saved() const { return FileText(options.settingsPaths.user).toStdString(); }

    QTemporaryDir dir;
    ProgramOptions options = withSettings();
    ManualClock clock;
    FakePort port{clock};
    ConsoleUnderTest under{port, clock, {}, {}, nullptr, options};
    DesktopMenu menu{under.assembly, options, QStringLiteral("1.0")};
};

TEST(InstrumentMenu, StartListensAndSavesTheKeyStopClosesAndTakesItOut) {
    MenuRig rig;
    InstrumentDialog* dialog = rig.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MenuRig::state(*dialog), "Not listening");
    EXPECT_EQ(rig.menuText(), "Instrument (SCPI)...");

    // What cannot listen says why; nothing starts and nothing is saved.
    const HeldPort held;
    ASSERT_NE(held.port, 0);
    const struct {
        QString listen;
        QString allow;
        const char* says;
    } refused[] = {
        {QStringLiteral("localhost:5025"), {}, "is not [ADDRESS:]PORT"},
        {QStringLiteral("70000"), {}, "is not [ADDRESS:]PORT"},
        {QStringLiteral("5025"), QStringLiteral("the lab"), "is not a network of clients"},
        {QStringLiteral("127.0.0.1:%1").arg(held.port), {}, "in use"},
        {QStringLiteral("192.0.2.1:5025"), {}, "cannot listen on 192.0.2.1:5025"}, // not ours
    };
    for (const auto& c : refused) {
        MenuRig::type(*dialog, c.listen, c.allow);
        MenuRig::press(*dialog, "StartListening");
        EXPECT_TRUE(MenuRig::state(*dialog).contains(QLatin1String(c.says)))
            << MenuRig::state(*dialog).toStdString();
        EXPECT_FALSE(rig.menuText().contains(QLatin1String("Listening"))) << c.listen.toStdString();
    }
    EXPECT_EQ(rig.saved(), MenuRig::kFile);

    const int port = FreeLoopbackPort();
    const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
    MenuRig::type(*dialog, QString::number(port), // loopback without an address
                  QStringLiteral("127.0.0.0/8"));
    MenuRig::press(*dialog, "StartListening");
    EXPECT_EQ(MenuRig::state(*dialog), "Listening on " + where + ", 0 clients");
    EXPECT_EQ(ListeningAddresses(port), QStringList{"127.0.0.1"});
    EXPECT_EQ(rig.saved(), std::string(MenuRig::kFile) + "\n[scpi]\nlisten=" + where.toStdString() +
                               "\nallow=127.0.0.0/8\n");

    {
        // The server started after the scan knows what the scan found, and takes the reads
        // that follow.
        ScpiClient client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.query("*IDN?").startsWith("probe-console,probe-console,"));
        EXPECT_EQ(client.query("ROUT:CAT?"), "5,\"FT71W 0505\"\n");
        rig.under.console.TimerLevTimer();
        EXPECT_EQ(client.query("FETC? (@5)"), "1.25E+01\n");
        EXPECT_TRUE(
            WaitUntil([&] { return rig.menuText().contains(QLatin1String("1 client")); }, 10s));
        EXPECT_EQ(rig.menuText(), "Instrument (SCPI)... (Listening on " + where + ", 1 client)");
        EXPECT_TRUE(rig.menu.aboutText().contains("Listening on " + where));

        // A port in use leaves the server that runs, and its client, as they were.
        MenuRig::type(*dialog, QString::number(held.port), QStringLiteral("127.0.0.0/8"));
        MenuRig::press(*dialog, "StartListening");
        EXPECT_TRUE(MenuRig::state(*dialog).contains(QLatin1String("in use")))
            << MenuRig::state(*dialog).toStdString();
        EXPECT_EQ(client.query("*OPC?"), "1\n");
        EXPECT_EQ(rig.menuText(), "Instrument (SCPI)... (Listening on " + where + ", 1 client)");

        MenuRig::press(*dialog, "StopListening");
        EXPECT_EQ(MenuRig::state(*dialog), "Not listening");
        EXPECT_TRUE(client.closedByServer());
    }
    EXPECT_EQ(ListeningAddresses(port), QStringList());
    EXPECT_EQ(rig.menuText(), "Instrument (SCPI)...");
    EXPECT_TRUE(rig.menu.aboutText().contains("Not listening"));
    // The allow list stays for the next Start.
    EXPECT_EQ(rig.saved().find("listen="), std::string::npos) << rig.saved();
    EXPECT_NE(rig.saved().find("allow=127.0.0.0/8"), std::string::npos) << rig.saved();
    EXPECT_EQ(rig.saved().rfind(MenuRig::kFile, 0), 0U) << rig.saved();
    // Loopback: no word about the network.
    EXPECT_TRUE(rig.under.ui.told.empty()) << rig.under.ui.told.front().toStdString();
}

} // namespace
