// The broker's password and core files: probe-console in a real X window (Xvfb), a real
// mosquitto that lets no one in without the password, the console ended by SIGABRT as a crash
// ends it, with core files allowed, and its folder looked at for a core.
#include "BenchProbes.h"
#include "ConsoleBench.h"
#include "CoreFiles.h"
#include "PublishFromTheMenu.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// A console that holds a password, from its environment or typed into Publish to a broker...
// and connected with, leaves no core file (the core of each held the password); one that holds
// none leaves a core, which shows that this machine writes them. The password is never shown.
TEST(BrokerPasswordCore, NoCoreFileIsWrittenOnceAPasswordIsHeld) {
    if (const QString unseen = CoreFilesUnseen(); !unseen.isEmpty())
        GTEST_SKIP() << unseen.toStdString();
    enum class Held { None, FromTheEnvironment, Typed };
    struct Case {
        const char* name;
        Held held;
    };
    const Case cases[] = {{"no password", Held::None},
                          {"PROBE_CONSOLE_MQTT_PASSWORD", Held::FromTheEnvironment},
                          {"typed in Publish to a broker...", Held::Typed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleBench bench(BenchProbes());
        if (bench.display().isEmpty())
            GTEST_SKIP() << "no Xvfb here";
        BenchBroker broker(bench.dir.path());
        ASSERT_TRUE(broker.start());
        const QByteArray& password = broker.password;
        ConsoleLaunch how = bench.startup();
        how.coreFile = true;
        if (c.held == Held::FromTheEnvironment)
            how.environment = {{"PROBE_CONSOLE_MQTT_PASSWORD", password}};
        RealConsole& console = bench.launch(how);
        ASSERT_TRUE(console.process().waitForStarted(5000));
        ASSERT_TRUE(console.findMainWindow());
        if (c.held == Held::Typed) {
            // Connected with it, the dialog still open: the broker lets the console in.
            ASSERT_TRUE(ConnectFromTheMenu(
                console, QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), password));
            ASSERT_TRUE(broker.cameOnline(1)) << "the broker did not let the console in";
        }
        ::kill(pid_t(console.process().processId()), SIGABRT);
        ASSERT_TRUE(console.process().waitForFinished(30000));
        ASSERT_EQ(console.process().exitStatus(), QProcess::CrashExit);
        const QStringList cores = CoreFilesIn(bench.dir.path());
        EXPECT_EQ(cores.size(), c.held == Held::None ? 1 : 0);
        for (const QString& core : cores)
            EXPECT_FALSE(HoldsSecret(core, password))
                << "the password is in " << core.toStdString();
    }
}

} // namespace
