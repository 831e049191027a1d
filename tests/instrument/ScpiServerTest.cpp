// The server on real loopback sockets: clients of their own, messages in pieces, and clients that
// misbehave (too long, noise, too many, idle, gone mid-reply).
#include "instrument/ScpiServer.h"
#include "ScpiClient.h"

#include "QStringPrinting.h"
#include "ReplyPrinting.h"
#include "Waits.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kNoError = "0,\"No error\"\n";

// A server on a port the system picks, on 127.0.0.1 as a port alone asks for.
std::unique_ptr<ScpiServer> StartOnLoopback(ScpiServerOptions options = {},
                                            const QString& listen = QStringLiteral("1")) {
    options.listen = std::get<ScpiListen>(ParseScpiListen(listen));
    options.listen.port = 0;
    options.identity = {"probe-console", "probe-console", "bench-7", "1.0"};
    QString error;
    std::unique_ptr<ScpiServer> server = ScpiServer::Start(options, error);
    EXPECT_TRUE(server) << error.toStdString();
    return server;
}

// A good read of the probe at `address`, as the polling loop hands it over.
LevelRead GoodRead(int address, float value) {
    LevelRead read;
    read.address = address;
    read.status = ReadStatus::Good;
    read.value = value;
    read.left.monotonic = std::chrono::steady_clock::now().time_since_epoch(); // its query left now
    return read;
}

TEST(ScpiServer, APortAloneListensOnLoopbackOnly) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    EXPECT_EQ(ListeningAddresses(server->listening().port), QStringList{"127.0.0.1"});
    ScpiClient client(server->listening().port);
    EXPECT_EQ(client.query("*IDN?"), "probe-console,probe-console,bench-7,1.0\n");
}

TEST(ScpiServer, ListensOnIpv6Loopback) {
    if (!QFile::exists("/proc/net/if_inet6"))
        GTEST_SKIP() << "no IPv6 here";
    const std::unique_ptr<ScpiServer> server = StartOnLoopback({}, "[::1]:1");
    ASSERT_TRUE(server);
    EXPECT_EQ(ListeningAddresses(server->listening().port), QStringList{"::1"});
    ScpiClient client(server->listening().port, true);
    EXPECT_EQ(client.query("*OPC?"), "1\n");
}

TEST(ScpiServer, AnAddressInUseIsTold) {
    const std::unique_ptr<ScpiServer> first = StartOnLoopback();
    ASSERT_TRUE(first);
    ScpiServerOptions options;
    options.listen.port = first->listening().port;
    QString error;
    EXPECT_FALSE(ScpiServer::Start(options, error));
    EXPECT_EQ(error, QStringLiteral("cannot listen on 127.0.0.1:%1: Address already in use")
                         .arg(first->listening().port));
}

TEST(ScpiServer, EachClientHasItsOwnErrorQueueAndStatus) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    ScpiClient a(server->listening().port);
    ScpiClient b(server->listening().port);
    ASSERT_TRUE(a.send("BOGUS\n*ESE 32\n"));
    EXPECT_EQ(a.query("*OPC?"), "1\n"); // a's commands have run
    EXPECT_EQ(b.query("SYST:ERR?;*ESE?"), "0,\"No error\";0\n");
    EXPECT_EQ(a.query("SYST:ERR?;*ESE?"), "-113,\"Undefined header\";32\n");
    EXPECT_EQ(a.query("SYST:ERR?"), kNoError);
}

TEST(ScpiServer, MessagesEndInLfOrCrlfAndMayComeInPieces) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    ScpiClient client(server->listening().port);
    ASSERT_TRUE(client.send("*CLS\n*OPC?\r\nSYST:ERR:COUN?\n"));
    EXPECT_EQ(client.readLine(), "1\n"); // nothing for *CLS
    EXPECT_EQ(client.readLine(), "0\n");
    for (const QByteArray piece : {"*ID", "N?;*OP", "C?\r", "\n"})
        ASSERT_TRUE(client.send(piece));
    EXPECT_EQ(client.readLine(), "probe-console,probe-console,bench-7,1.0;1\n");
}

// The bound counts the message without its line end: 4096 bytes pass, 4097 do not, and an
// overlong message is dropped whole, up to its line end, whatever it asked.
TEST(ScpiServer, AnOverlongMessageIsOverrunAndDroppedToItsLineEnd) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    ScpiClient client(server->listening().port);
    const QByteArray longest = "*OPC?" + QByteArray(4096 - 5, ' ');
    EXPECT_EQ(client.query(longest), "1\n");
    EXPECT_EQ(client.query(longest + "\r"), "1\n");
    ASSERT_TRUE(client.send(longest + " \n"));
    EXPECT_EQ(client.query("SYST:ERR?"), "-363,\"Input buffer overrun\"\n");

    // A megabyte of queries without a line end, sent in pieces: none of them is answered.
    const QByteArray queries = QByteArray("*OPC?;").repeated(1000);
    for (int i = 0; i < 170; ++i)
        ASSERT_TRUE(client.send(queries));
    ASSERT_TRUE(client.send("\nSYST:ERR?\n"));
    EXPECT_EQ(client.readLine(), "-363,\"Input buffer overrun\"\n");
    EXPECT_EQ(client.query("SYST:ERR?"), kNoError);
}

TEST(ScpiServer, BinaryNoiseGivesErrorsNotACrash) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    server->scanEnded({{2, "FT71W 0202"}});
    ScpiClient noisy(server->listening().port);
    QRandomGenerator random(7);
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    ASSERT_TRUE(noisy.send(noise));
    ASSERT_TRUE(noisy.send("\n*CLS\n*OPC?;SYST:ERR:COUN?\n"));
    // Whatever the noise happened to ask is answered first.
    QByteArray line;
    for (int i = 0; i < 1000 && line != "1;0\n"; ++i) {
        line = noisy.readLine();
        if (line.isEmpty())
            break;
    }
    EXPECT_EQ(line, "1;0\n");
    ScpiClient other(server->listening().port);
    EXPECT_EQ(other.query("ROUT:CAT?"), "2,\"FT71W 0202\"\n");
}

// Sixteen sessions that only idle hold no place against a new client: the one idle longest
// gives it up.
TEST(ScpiServer, TheLongestIdleClientGivesItsPlaceToANewOne) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    std::vector<std::unique_ptr<ScpiClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<ScpiClient>(server->listening().port));
        ASSERT_EQ(clients.back()->query("*OPC?"), "1\n") << "client " << i;
    }
    ASSERT_EQ(clients[1]->query("*OPC?"), "1\n"); // 00 has idled longest now, not 01
    ScpiClient next(server->listening().port);
    EXPECT_EQ(next.query("*OPC?"), "1\n");
    EXPECT_TRUE(clients[0]->closedByServer());
    for (std::size_t i = 1; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->query("*OPC?"), "1\n") << "client " << i;
    EXPECT_TRUE(WaitUntil([&] { return server->clients() == 16; }, 10s));
}

// A client waiting for its reply is not idle: when every place is busy, a new one is refused.
TEST(ScpiServer, BusyClientsKeepTheirPlaces) {
    ScpiServerOptions options;
    options.maxClients = 2;
    const std::unique_ptr<ScpiServer> server = StartOnLoopback(options);
    ASSERT_TRUE(server);
    server->scanEnded({{2, {}}});
    ScpiClient a(server->listening().port);
    ScpiClient b(server->listening().port);
    ASSERT_TRUE(a.send("TRIG:TIM 60;:READ? (@2)\n"));
    ASSERT_TRUE(b.send("TRIG:TIM 60;:READ? (@2)\n"));
    ASSERT_TRUE(WaitUntil([&] { return server->board().waiting() == 2; }, 10s));
    ScpiClient refused(server->listening().port);
    EXPECT_EQ(refused.readLine(), "-310,\"System error;too many clients, at most 2, each busy\"\n");
    EXPECT_TRUE(refused.closedByServer());
    server->levelRead(GoodRead(2, 1));
    EXPECT_EQ(a.readLine(), "1E+00\n");
    EXPECT_EQ(b.readLine(), "1E+00\n");
}

// A client from outside the allow list is told and closed as it connects, and takes no place:
// with room for one client, the one allowed still gets in after it.
TEST(ScpiServer, AClientOffTheAllowListIsClosedAndTakesNoPlace) {
    ScpiServerOptions options;
    options.maxClients = 1;
    options.allow = std::get<ScpiAllowList>(ScpiAllowList::Parse("127.0.0.2"));
    const std::unique_ptr<ScpiServer> server = StartOnLoopback(options);
    ASSERT_TRUE(server);
    const int port = server->listening().port;
    ScpiClient outside(port);
    ASSERT_TRUE(outside.connected());
    EXPECT_EQ(outside.readLine(),
              "-310,\"System error;client 127.0.0.1 is not on the allow list\"\n");
    EXPECT_TRUE(outside.closedByServer());
    ScpiClient stillOpen(port); // another from outside, its end left open: no place either
    ScpiClient inside(port, "127.0.0.2");
    ASSERT_TRUE(inside.connected());
    EXPECT_EQ(inside.query("*OPC?"), "1\n");
    EXPECT_EQ(server->clients(), 1);
    EXPECT_TRUE(stillOpen.closedByServer());
}

// An allow list entry written as IPv6 maps IPv4 clients too.
TEST(ScpiServer, AnIpv4MappedEntryTakesItsIpv4Client) {
    ScpiServerOptions options;
    options.allow = std::get<ScpiAllowList>(ScpiAllowList::Parse("::ffff:127.0.0.2"));
    const std::unique_ptr<ScpiServer> server = StartOnLoopback(options);
    ASSERT_TRUE(server);
    ScpiClient inside(server->listening().port, "127.0.0.2");
    EXPECT_EQ(inside.query("*OPC?"), "1\n");
    ScpiClient outside(server->listening().port);
    EXPECT_EQ(outside.readLine(),
              "-310,\"System error;client 127.0.0.1 is not on the allow list\"\n");
}

// The control right goes by the client's address: the same command from elsewhere is -203.
TEST(ScpiServer, OnlyTheControlNetworksMayChangeSomething) {
    class Switches final : public InstrumentControl {
      public:
        RouteOutcome route(std::span<const int> addresses, bool on, CallLimit) override {
            asked += QByteArray::number(addresses.front()) + (on ? "on " : "off ");
            return RouteOutcome::Switched;
        }
        ProgramCheck check(CallLimit) override { return {true, true}; }
        std::string asked;
    } program;
    ScpiServerOptions options;
    options.control = std::get<ScpiAllowList>(ScpiAllowList::Parse("127.0.0.2"));
    options.program = &program;
    const std::unique_ptr<ScpiServer> server = StartOnLoopback(options);
    ASSERT_TRUE(server);
    server->scanEnded({{2, {}}});
    ScpiClient controller(server->listening().port, "127.0.0.2");
    ScpiClient reader(server->listening().port);
    EXPECT_EQ(controller.query("ROUT:OPEN (@2);:SYST:ERR?"), kNoError);
    EXPECT_EQ(reader.query("ROUT:CLOS (@2);:SYST:ERR?"),
              "-203,\"Command protected;this client has no control right (--scpi-control)\"\n");
    EXPECT_EQ(program.asked, "2off ");
}

TEST(ScpiServer, AnIdleClientIsClosed) {
    ScpiServerOptions options;
    options.idleLimit = 100ms;
    const std::unique_ptr<ScpiServer> server = StartOnLoopback(options);
    ASSERT_TRUE(server);
    ScpiClient idle(server->listening().port);
    EXPECT_EQ(idle.query("*OPC?"), "1\n");
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_TRUE(WaitUntil([&] { return server->clients() == 0; }, 10s));
}

// Clients that close while megabytes of replies are on their way, in the two ways a connection
// ends: a reset, and an orderly close before the replies come (the server then writes into a
// closed connection: SIGPIPE, had the server not guarded its writes against it, would end the
// test program).
TEST(ScpiServer, AClientGoneMidReplyHarmsNobody) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    // Each message's reply is as long as a reply may be.
    const QByteArray big = QByteArray("FETC? (@0:99,0:99);").repeated(200).chopped(1) + '\n';
    for (int i = 0; i < 3; ++i) {
        ScpiClient gone(server->listening().port);
        ASSERT_TRUE(gone.send(big.repeated(10)));
        ASSERT_FALSE(gone.readLine(10s).isEmpty()); // the server is writing
        gone.abort();
    }
    for (int i = 0; i < 3; ++i) {
        ScpiClient gone(server->listening().port);
        ASSERT_TRUE(gone.send(big.repeated(100)));
        gone.close();
    }
    ScpiClient next(server->listening().port);
    EXPECT_EQ(next.query("*OPC?"), "1\n");
    EXPECT_TRUE(WaitUntil([&] { return server->clients() == 1; }, 10s));
}

// READ? waits on its client's thread: another client is answered meanwhile, and the read that
// the loop hands over ends the wait.
TEST(ScpiServer, ReadWaitsOnItsOwnThread) {
    const std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    server->scanEnded({{2, "FT71W 0202"}});
    ScpiClient waiting(server->listening().port);
    ASSERT_TRUE(waiting.send("TRIG:TIM 60;:READ? (@2)\n"));
    ASSERT_TRUE(WaitUntil([&] { return server->board().waiting() == 1; }, 10s));
    ScpiClient other(server->listening().port);
    EXPECT_EQ(other.query("FETC:STAT? (@2)"), "NONE\n");
    server->levelRead(GoodRead(2, 4.5f));
    EXPECT_EQ(waiting.readLine(), "4.5E+00\n");
}

TEST(ScpiServer, StoppingEndsWaitsAndConnections) {
    std::unique_ptr<ScpiServer> server = StartOnLoopback();
    ASSERT_TRUE(server);
    server->scanEnded({{2, {}}});
    ScpiClient waiting(server->listening().port);
    ScpiClient quiet(server->listening().port);
    ASSERT_TRUE(waiting.send("TRIG:TIM 60;:READ? (@2)\n"));
    ASSERT_TRUE(WaitUntil([&] { return server->board().waiting() == 1; }, 10s));
    const int port = server->listening().port;
    server.reset();
    EXPECT_TRUE(waiting.closedByServer());
    EXPECT_TRUE(quiet.closedByServer());
    EXPECT_TRUE(ListeningAddresses(port).isEmpty());
}

} // namespace
