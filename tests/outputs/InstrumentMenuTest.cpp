// Instrument (SCPI)... on the window's menu, offscreen, on the scripted port, driven with QTest:
// Start listens where the field says (an empty field where its placeholder says) and saves that
// key alone, a real client is answered from the scan that ran before the server started, the
// menu, the dialog and its About line say how it stands, Stop closes it and takes the key out.
#include "Broker.h"
#include "EventLoopWaits.h"
#include "MenuRig.h"
#include "QStringPrinting.h"
#include "ScpiClient.h"
#include "Waits.h"
#include "console/ConsoleAssembly.h"
#include "console/InstrumentDialog.h"
#include "console/InstrumentFeature.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The menu's rig with Instrument (SCPI)...
struct InstrumentRig : MenuRig {
    InstrumentDialog* open() {
        EntryOf(feature).run();
        return shown<InstrumentDialog>();
    }
    QString menuText() { return EntryOf(feature).text; }
    static void fill(InstrumentDialog& dialog, const QString& listen, const QString& allow = {}) {
        type(dialog, "ListenEdit", listen);
        type(dialog, "AllowEdit", allow);
    }

    // An empty field listens on a free port here, where the program takes 5025.
    const int emptyFieldPort = FreeLoopbackPort();
    InstrumentFeature feature{under.assembly, settings, EmptyField(emptyFieldPort)};

    static ScpiListen EmptyField(int port) {
        ScpiListen listen;
        listen.port = port;
        return listen;
    }
};

TEST(InstrumentMenu, StartListensAndSavesTheKeyStopClosesAndTakesItOut) {
    InstrumentRig rig;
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
        InstrumentRig::fill(*dialog, c.listen, c.allow);
        MenuRig::click(*dialog, "Start");
        EXPECT_TRUE(MenuRig::trouble(*dialog).contains(QLatin1String(c.says)))
            << MenuRig::trouble(*dialog).toStdString();
        EXPECT_EQ(MenuRig::state(*dialog), "Not listening");
        EXPECT_FALSE(rig.menuText().contains(QLatin1String("Listening"))) << c.listen.toStdString();
    }
    EXPECT_EQ(rig.saved(), MenuRig::kFile);

    const int port = FreeLoopbackPort();
    const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
    InstrumentRig::fill(*dialog, QString::number(port), // loopback without an address
                        QStringLiteral("127.0.0.0/8"));
    MenuRig::click(*dialog, "Start");
    EXPECT_EQ(MenuRig::state(*dialog), "Listening on " + where + ", 0 clients");
    EXPECT_EQ(MenuRig::trouble(*dialog), "");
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
        rig.poll();
        EXPECT_EQ(client.query("FETC? (@5)"), "1.25E+01\n");
        EXPECT_TRUE(
            WaitUntil([&] { return rig.menuText().contains(QLatin1String("1 client")); }, 10s));
        EXPECT_EQ(rig.menuText(), "Instrument (SCPI)... (Listening on " + where + ", 1 client)");
        EXPECT_EQ(rig.feature.stripText(), "SCPI " + where + ", 1 client"); // the lab view's
        EXPECT_TRUE(rig.feature.aboutLine().startsWith("Listening on " + where));
        // The dialog's state line follows the client that came.
        EXPECT_TRUE(ServeEventsUntil(
            [&] { return MenuRig::state(*dialog).endsWith(QLatin1String(", 1 client")); }, 10s))
            << MenuRig::state(*dialog).toStdString();

        // A port in use leaves the server that runs, and its client, as they were.
        InstrumentRig::fill(*dialog, QString::number(held.port), QStringLiteral("127.0.0.0/8"));
        MenuRig::click(*dialog, "Start");
        EXPECT_TRUE(MenuRig::trouble(*dialog).contains(QLatin1String("in use")))
            << MenuRig::trouble(*dialog).toStdString();
        EXPECT_EQ(client.query("*OPC?"), "1\n");
        EXPECT_EQ(rig.menuText(), "Instrument (SCPI)... (Listening on " + where + ", 1 client)");

        MenuRig::click(*dialog, "Stop");
        EXPECT_EQ(MenuRig::state(*dialog), "Not listening");
        EXPECT_TRUE(client.closedByServer());
    }
    EXPECT_EQ(ListeningAddresses(port), QStringList());
    EXPECT_EQ(rig.menuText(), "Instrument (SCPI)...");
    EXPECT_TRUE(rig.feature.aboutLine() == "Not listening");
    // The allow list stays for the next Start.
    EXPECT_EQ(rig.saved().find("listen="), std::string::npos) << rig.saved();
    EXPECT_NE(rig.saved().find("allow=127.0.0.0/8"), std::string::npos) << rig.saved();
    EXPECT_EQ(rig.saved().rfind(MenuRig::kFile, 0), 0U) << rig.saved();
    // Loopback: no word about the network.
    EXPECT_TRUE(rig.under.ui.told.empty()) << rig.under.ui.told.front().toStdString();
}

// An empty field listens where its placeholder says: on this machine only, at the usual port
// (a free one in the rig).
TEST(InstrumentMenu, AnEmptyListenFieldListensWhereItsPlaceholderSays) {
    InstrumentRig rig;
    InstrumentDialog* dialog = rig.open();
    ASSERT_NE(dialog, nullptr);
    auto* listen = dialog->findChild<QLineEdit*>(QStringLiteral("ListenEdit"));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(rig.emptyFieldPort);
    EXPECT_EQ(listen->placeholderText(),
              "empty: " + where + ", this machine only; or ADDRESS:PORT");
    InstrumentRig::fill(*dialog, QString());
    MenuRig::click(*dialog, "Start");
    EXPECT_EQ(MenuRig::trouble(*dialog), "");
    EXPECT_EQ(MenuRig::state(*dialog), "Listening on " + where + ", 0 clients");
    EXPECT_EQ(ListeningAddresses(rig.emptyFieldPort), QStringList{"127.0.0.1"});
    EXPECT_NE(rig.saved().find("listen=" + where.toStdString()), std::string::npos) << rig.saved();
}

} // namespace
