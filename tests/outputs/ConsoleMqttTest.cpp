// The console's reads on a real broker: mosquitto on a free loopback port, a real client
// subscribed, the console on probe-sim with the publisher attached as the program attaches it.
#include "BenchProbes.h"
#include "Broker.h"
#include "ConsoleBench.h"
#include "ConsoleOnBus.h"
#include "PublishFromTheMenu.h"
#include "QStringPrinting.h"
#include "RecordedRows.h"
#include "Subscriber.h"
#include "assembly/OutputBuilder.h"

#include "WorkDir.h"

#include "ConsolePlaces.h"
#include "EventLoopWaits.h"
#include "FakePort.h"
#include "ManualClock.h"
#include "ShownWindows.h"
#include "Waits.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <csignal>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// How many messages came on `topic`; for the subscriber's waits, which hand in what came.
std::size_t CountOn(const std::vector<Received>& messages, const QByteArray& topic) {
    std::size_t n = 0;
    for (const Received& m : messages)
        n += m.topic == topic;
    return n;
}

QStringList MqttArguments(int port) {
    return {"--mqtt", QStringLiteral("mqtt://127.0.0.1:%1").arg(port), "--mqtt-topic",
            "lab/bench3"};
}

// The readings that came as JSON on one probe's topic, each checked for the probe's fields.
std::vector<float> PublishedReadings(const Subscriber& subscriber, const char* address,
                                     const QString& identity) {
    std::vector<float> readings;
    for (const QByteArray& payload : subscriber.payloads(QByteArray("lab/bench3/") + address)) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(payload, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.toStdString();
        EXPECT_EQ(o.value("address").toString(), address);
        EXPECT_EQ(o.value("identity").toString(), identity);
        EXPECT_EQ(o.value("unit").toString(), "V/m");
        EXPECT_EQ(o.value("status").toString(), "good");
        EXPECT_TRUE(o.value("time").toString().endsWith('Z'));
        readings.push_back(static_cast<float>(o.value("reading").toDouble()));
    }
    return readings;
}

TEST(ConsoleMqtt, EveryReadArrivesAsJson) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "lab/bench3/#");
    ASSERT_TRUE(subscriber.subscribed());

    ConsoleOnBus bus(MqttArguments(broker.port()));
    ASSERT_NE(bus.publisher(), nullptr) << bus.under.ui.all().toStdString();
    EXPECT_TRUE(bus.pollUntil([&] { return bus.levelQueries(2) >= 20; }));

    const std::size_t sent2 = SentTo(bus.line.sim(), 2).size();
    const std::size_t sent3 = SentTo(bus.line.sim(), 3).size();
    ASSERT_TRUE(subscriber.waitFor([&](const std::vector<Received>& messages) {
        return CountOn(messages, "lab/bench3/02") >= sent2 &&
               CountOn(messages, "lab/bench3/03") >= sent3;
    }));
    EXPECT_EQ(PublishedReadings(subscriber, "02", "FT71W 0202"), SentTo(bus.line.sim(), 2));
    EXPECT_EQ(PublishedReadings(subscriber, "03", "FT71W 0303"), SentTo(bus.line.sim(), 3));
    EXPECT_EQ(subscriber.payloads("lab/bench3/status"), std::vector<QByteArray>{"online"});
    EXPECT_TRUE(bus.under.ui.told.empty()) << bus.under.ui.told[0].toStdString();
    EXPECT_TRUE(bus.under.ui.messages.empty());
}

// Publish to a broker... connects and disconnects while the console polls: reads go out from
// the connection on, and the disconnection says "offline" and sends nothing more.
TEST(ConsoleMqtt, PublishingStartsAndStopsWhileTheConsolePolls) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "lab/bench3/#");
    ASSERT_TRUE(subscriber.subscribed());

    ConsoleOnBus bus({});
    ASSERT_EQ(bus.publisher(), nullptr);
    ProgramOptions options;
    options.mqtt = ReadMqttOptions(MqttArguments(broker.port()), "bench").options;
    ASSERT_TRUE(options.mqtt);
    Outputs& outputs = bus.under.assembly.outputs();
    ASSERT_TRUE(ReplaceBroker(outputs, options, bus.under.assembly.outputSite()));
    EXPECT_TRUE(bus.pollUntil([&] { return bus.levelQueries(2) >= 5; }));
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        return CountOn(messages, "lab/bench3/02") >= 5;
    }));

    RemoveBroker(outputs);
    EXPECT_EQ(bus.publisher(), nullptr);
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        return !messages.empty() && messages.back().payload == "offline";
    }));
    const std::size_t published = subscriber.payloads("lab/bench3/02").size();
    const int polled = bus.levelQueries(2);
    EXPECT_TRUE(bus.pollUntil([&] { return bus.levelQueries(2) >= polled + 5; }));
    EXPECT_EQ(subscriber.payloads("lab/bench3/02").size(), published);
    EXPECT_TRUE(bus.under.ui.messages.empty());
}

// The alarms publish to whichever broker runs: one the menu disconnects hears no more of them (it
// has ended), and one it connects later hears the next change.
TEST(ConsoleMqtt, TheAlarmsFollowTheBrokerTheMenuChanges) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "lab/bench3/#");
    ASSERT_TRUE(subscriber.subscribed());

    ProgramOptions options;
    options.mqtt = ReadMqttOptions(MqttArguments(broker.port()), "bench").options;
    ASSERT_TRUE(options.mqtt);
    options.settings.alarms.limit = 10.0;
    OutputSite site;
    QStringList refused;
    site.refused = [&refused](const QString& why, Refusal) { refused << why; };
    site.notice = [](const QString&) {};
    Outputs outputs = BuildOutputs(options, site);
    ASSERT_TRUE(refused.isEmpty()) << refused.join(' ').toStdString();

    const auto read = [&outputs](float value) {
        LevelRead r;
        r.ended = std::chrono::system_clock::now();
        r.address = 2;
        r.status = ReadStatus::Good;
        r.value = value;
        outputs.levelRead(r);
    };
    const auto alarms = [&subscriber] { return subscriber.payloads("lab/bench3/02/alarm"); };
    const auto alarmsCame = [](std::size_t n) {
        return
            [n](const std::vector<Received>& m) { return CountOn(m, "lab/bench3/02/alarm") == n; };
    };
    read(12); // raised
    ASSERT_TRUE(subscriber.waitFor(alarmsCame(1)));

    RemoveBroker(outputs);
    read(1); // cleared, with no broker to hear it
    ASSERT_TRUE(ReplaceBroker(outputs, options, site));
    read(12); // raised again, on the new connection
    ASSERT_TRUE(subscriber.waitFor(alarmsCame(2))) << alarms().size();
    EXPECT_EQ(QJsonDocument::fromJson(alarms().back()).object().value("state").toString(), "alarm")
        << alarms().back().toStdString();
    outputs.programEnds();
}

// Publish to a broker... in the program's real window: the URL and a password typed, Connect;
// the reads arrive, and the settings file keeps the broker but never the password.
TEST(ConsoleMqtt, PublishToABrokerFromTheMenu) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "probe-console/#");
    ASSERT_TRUE(subscriber.subscribed());
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;
    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 3; }, 30s)) << "no polling";

    ASSERT_TRUE(ConnectFromTheMenu(
        console, QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), "s3cret-word"));
    ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        std::size_t reads = 0;
        for (const Received& m : messages)
            reads += m.topic.endsWith("/02");
        return reads >= 3;
    })) << "no reads on the broker";

    const QString file = bench.dir.filePath("probe-console/probe-console.conf");
    QFile settings(file);
    ASSERT_TRUE(WaitUntil([&] { return settings.exists(); }, 10s));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray saved = settings.readAll();
    EXPECT_EQ(
        saved,
        QStringLiteral("[mqtt]\nurl=mqtt://bench@127.0.0.1:%1\n").arg(broker.port()).toUtf8());
    EXPECT_FALSE(saved.contains("s3cret"));
}

// The Exit button ends the program at once, wherever it stands; the reads the broker has not yet
// acknowledged go out first. The program, clicked in its window on an X server, records and
// publishes to a broker that hangs for a while: the reads of that while wait in the console's
// queue. Exit is clicked while it hangs and it comes back as the console ends: what was recorded
// is what the broker has.
TEST(ConsoleMqtt, TheExitButtonLeavesNoRecordedReadUnpublished) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "lab/bench3/#");
    ASSERT_TRUE(subscriber.subscribed());

    ConsoleBench bench({SimProbe(2, "FT71W 0202", 12.5), SimProbe(3, "FT71W 0303", 0.25)});
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const QString record = bench.dir.filePath("run.csv");
    ASSERT_TRUE(bench.startConsole(MqttArguments(broker.port()) << "--record" << record));
    RealConsole& console = *bench.console;
    console.typeInto(kStartField, "02");
    console.typeInto(kStopField, "03");
    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(3) >= 5; }, 30s));

    // More reads than the publisher hands the library unacknowledged (32).
    broker.freeze();
    const int frozenAt = bench.levelQueries(3);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(3) >= frozenAt + 40; }, 30s));
    console.click(kExitButton);
    // Polling has stopped: the console is ending.
    std::size_t framesBefore = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::size_t frames = bench.frames().size();
            return std::exchange(framesBefore, frames) == frames;
        },
        10s, 200ms));
    broker.thaw();
    ASSERT_TRUE(console.process().waitForFinished(10000));
    EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.process().exitCode(), 0);

    const Recording recording = ReadRecording(record);
    ASSERT_TRUE(recording.trouble.isEmpty()) << recording.trouble.toStdString();
    for (const char* address : {"02", "03"}) {
        SCOPED_TRACE(address);
        const QByteArray topic = QByteArray("lab/bench3/") + address;
        const std::size_t rows = RowsOf(recording, QByteArray(address).toInt()).size();
        ASSERT_GE(rows, 45u);
        EXPECT_TRUE(subscriber.waitFor(
            [&](const std::vector<Received>& got) { return CountOn(got, topic) >= rows; }, 5s));
        EXPECT_EQ(subscriber.payloads(topic).size(), rows);
    }
    EXPECT_EQ(subscriber.payloads("lab/bench3/status"),
              (std::vector<QByteArray>{"online", "offline"}));
}

// Exit with a broker that hangs and never comes back: the console waits for it a bounded while
// (its queue gets up to 2 s), and no query leaves after the click but the one under way.
TEST(ConsoleMqtt, ExitWithAFrozenBrokerEndsWithinThreeSecondsAndPollsNoMore) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    ConsoleBench bench({SimProbe(2, "FT71W 0202", 12.5)});
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole(MqttArguments(broker.port())));
    RealConsole& console = *bench.console;
    console.typeInto(kStartField, "02");
    console.typeInto(kStopField, "02");
    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 5; }, 30s));
    broker.freeze();
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 45; }, 30s));

    console.click(kExitButton);
    const std::size_t framesAtClick = bench.frames().size();
    const bool ended = console.process().waitForFinished(3000);
    broker.thaw();
    ASSERT_TRUE(ended) << "Exit took longer than 3 s";
    EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.process().exitCode(), 0);
    EXPECT_LE(bench.frames().size(), framesAtClick + 1);
}

// SIGTERM (a logout) and SIGHUP end the console as Exit does: the broker has its goodbye, the
// program ends normally with 0.
TEST(ConsoleMqtt, SigtermAndSighupEndTheConsoleAsExitDoes) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Broker broker;
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        Subscriber subscriber(broker.port(), "lab/bench3/#");
        ASSERT_TRUE(subscriber.subscribed());
        ConsoleBench bench({}, Screen::Offscreen);
        RealConsole& console = bench.launch(bench.startup(MqttArguments(broker.port())));
        ASSERT_TRUE(console.process().waitForStarted(5000));
        ASSERT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
            return CountOn(messages, "lab/bench3/status") >= 1;
        }));
        ::kill(static_cast<pid_t>(console.process().processId()), signal);
        ASSERT_TRUE(console.process().waitForFinished(10000));
        EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.process().exitCode(), 0);
        EXPECT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
            return CountOn(messages, "lab/bench3/status") >= 2;
        }));
        EXPECT_EQ(subscriber.payloads("lab/bench3/status"),
                  (std::vector<QByteArray>{"online", "offline"}));
    }
}

// A broker down at the start: told once, the polling goes on, and the readings reach the broker
// by themselves when it is up.
TEST(ConsoleMqtt, ABrokerDownAtTheStartIsToldOnceWhilePollingGoesOn) {
    Broker broker; // its port, with nothing listening yet
    ConsoleOnBus bus(MqttArguments(broker.port()));
    ASSERT_NE(bus.publisher(), nullptr) << bus.under.ui.all().toStdString();
    std::vector<QString>& told = bus.under.ui.told;

    int queriesWhenTold = -1;
    EXPECT_TRUE(bus.pollUntil([&] {
        if (queriesWhenTold < 0 && !told.empty())
            queriesWhenTold = bus.levelQueries(2);
        return queriesWhenTold >= 0 && bus.levelQueries(2) >= queriesWhenTold + 30;
    }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(
        told[0].startsWith(QStringLiteral("MQTT: cannot reach the broker at mqtt://127.0.0.1:%1 (")
                               .arg(broker.port())))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("Polling goes on")) << told[0].toStdString();
    for (int address : {2, 3, 4})
        EXPECT_GE(bus.levelQueries(address), queriesWhenTold + 30);

    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "lab/bench3/#");
    ASSERT_TRUE(subscriber.subscribed());
    EXPECT_TRUE(bus.pollUntil(
        [&] { return told.size() >= 2 && !subscriber.payloads("lab/bench3/02").empty(); }));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[1].startsWith(
        QStringLiteral("MQTT: connected to the broker at mqtt://127.0.0.1:%1 again")
            .arg(broker.port())))
        << told[1].toStdString();
    EXPECT_TRUE(bus.under.ui.messages.empty());
}

// The broker goes away and comes back while the console runs with the desktop's notices: the
// notice of its return takes the place of the one that told it was lost, so that no box says
// "lost the connection" while the menu says connected.
TEST(ConsoleMqtt, TheBrokersReturnTakesThePlaceOfItsLostNotice) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    WorkDir dir;
    ManualClock clock;
    FakePort port(clock);
    ConsoleParts parts; // the desktop's hooks: real notices
    parts.port = &port;
    parts.clock = &clock;
    parts.scratchFile = ScratchFile(dir.filePath("flt2str"));
    ConsoleAssembly console(std::move(parts));
    ProgramOptions options;
    options.mqtt = ReadMqttOptions(MqttArguments(broker.port()), "bench").options;
    ASSERT_TRUE(ReplaceBroker(console.outputs(), options, console.outputSite()));
    const auto publisher = [&] { return console.outputs().find<MqttPublisher>(); };
    const auto notices = [] {
        QStringList texts;
        for (const QMessageBox* box : ShownWindows<QMessageBox>())
            texts << box->text();
        return texts;
    };
    ASSERT_TRUE(ServeEventsUntil([&] { return publisher()->counts().connected; }, 10s));

    broker.kill();
    ASSERT_TRUE(
        ServeEventsUntil([&] { return notices().join("").contains("lost the connection"); }, 10s))
        << notices().join('\n').toStdString();
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    ASSERT_TRUE(ServeEventsUntil([&] { return publisher()->counts().connected; }, 20s));
    ASSERT_TRUE(ServeEventsUntil([&] { return notices().join("").contains(" again; "); }, 10s));
    EXPECT_EQ(notices(),
              QStringList{QStringLiteral("MQTT: connected to the broker at "
                                         "mqtt://127.0.0.1:%1 again; publishing goes on.")
                              .arg(broker.port())});
    console.outputs().programEnds();
}

struct UnstartableCase {
    const char* name;
    QStringList arguments; // "{ca}" stands for a CA file that is not there
    QByteArray password;
    const char* says;
};
void PrintTo(const UnstartableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnstartablePublisher : public testing::TestWithParam<UnstartableCase> {};

// Options that cannot work at all: a message box at the start, then the console polls without
// publishing, and tells nothing more.
TEST_P(UnstartablePublisher, IsToldInAMessageBoxAndTheConsolePollsWithoutIt) {
    const UnstartableCase& c = GetParam();
    WorkDir dir;
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("{ca}"), dir.filePath("missing.pem"));
    ConsoleOnBus bus(arguments, c.password);
    EXPECT_EQ(bus.publisher(), nullptr);
    ASSERT_EQ(bus.under.ui.messages.size(), 1u);
    const QString says = QString::fromUtf8(c.says).replace("{ca}", dir.filePath("missing.pem"));
    EXPECT_EQ(bus.under.ui.messages[0], says);
    EXPECT_EQ(bus.under.ui.icons[0], MessageIcon::Exclamation);
    EXPECT_TRUE(bus.pollUntil([&] { return bus.levelQueries(4) >= 3; }));
    EXPECT_EQ(bus.under.ui.messages.size(), 1u);
    EXPECT_TRUE(bus.under.ui.told.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnstartablePublisher,
    testing::Values(
        UnstartableCase{"NoCaFile",
                        {"--mqtt", "mqtts://127.0.0.1:1", "--mqtt-cafile", "{ca}"},
                        {},
                        "Cannot publish to mqtts://127.0.0.1:1: cannot read the CA file {ca}"},
        UnstartableCase{"APasswordWithoutAUser",
                        {"--mqtt", "mqtt://127.0.0.1:1"},
                        "s3cret",
                        "Cannot publish to mqtt://127.0.0.1:1: PROBE_CONSOLE_MQTT_PASSWORD is set, "
                        "but the broker URL names no user: mqtt://USER@host"}));

// The program itself: --mqtt with a user, the password from PROBE_CONSOLE_MQTT_PASSWORD in its
// environment and nowhere else; the broker lets it in and it says it is online.
TEST(ConsoleMqtt, TheProgramLogsInWithThePasswordFromItsEnvironment) {
    WorkDir dir;
    const QByteArray password = RandomPassword();
    const QString passwords = dir.filePath("passwords");
    ASSERT_TRUE(MakePasswordFile(passwords, "bench", password));
    Broker broker({passwords, std::nullopt, {}});
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber subscriber(broker.port(), "lab/bench3/#", "bench", password);
    ASSERT_TRUE(subscriber.subscribed());

    ConsoleBench bench({}, Screen::Offscreen);
    ConsoleLaunch how =
        bench.startup({"--mqtt", QStringLiteral("mqtt://bench@127.0.0.1:%1").arg(broker.port()),
                       "--mqtt-topic", "lab/bench3"});
    how.environment = {{"PROBE_CONSOLE_MQTT_PASSWORD", password}};
    how.readErrors = true; // looked at for the password below
    RealConsole& console = bench.launch(how);
    ASSERT_TRUE(console.process().waitForStarted(5000));
    EXPECT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        return CountOn(messages, "lab/bench3/status") >= 1;
    }));
    EXPECT_EQ(subscriber.payloads("lab/bench3/status"), std::vector<QByteArray>{"online"});
    console.process().kill();
    console.process().waitForFinished(5000);
    // Gone without a goodbye: the broker says so with the console's last will.
    EXPECT_TRUE(subscriber.waitFor([](const std::vector<Received>& messages) {
        return CountOn(messages, "lab/bench3/status") >= 2;
    }));
    EXPECT_EQ(subscriber.payloads("lab/bench3/status").back(), "offline");
    const QByteArray output =
        console.process().readAllStandardOutput() + console.process().readAllStandardError();
    EXPECT_FALSE(output.contains(password));
}

} // namespace
