// The broker's password in a real desktop keyring: a session bus of the test's own with
// gnome-keyring in it, probe-console in a real X window (Xvfb) driven with xdotool, and a real
// mosquitto that lets no one in without the password.
#include "BenchProbes.h"
#include "Broker.h"
#include "ConsoleBench.h"
#include "PublishFromTheMenu.h"
#include "QStringPrinting.h"
#include "Waits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// A session bus with the Secret Service of gnome-keyring on it, its keyring unlocked with a
// password of the test's own (handed in on standard input); its files in `folder`. Both end
// with it.
class PrivateKeyring {
  public:
    explicit PrivateKeyring(const QString& folder) {
        m_bus.setProcessChannelMode(QProcess::SeparateChannels);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!m_bus.waitForStarted(5000) || !WaitUntil(
                                               [this] {
                                                   m_bus.waitForReadyRead(100);
                                                   return m_bus.canReadLine();
                                               },
                                               10s))
            return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        QDir().mkpath(folder + QStringLiteral("/run"));
        QFile::setPermissions(folder + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring.waitForStarted(5000))
            return;
        m_keyring.write(RandomPassword());
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
    }
    ~PrivateKeyring() {
        QDBusConnection::disconnectFromBus(QStringLiteral("private-keyring"));
        for (QProcess* p : {&m_keyring, &m_bus}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const QString& address() const { return m_address; }

    // True once the Secret Service answers on the bus.
    bool ready() {
        if (m_address.isEmpty())
            return false;
        QDBusConnection bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("private-keyring"));
        return WaitUntil(
            [&bus] {
                return bus.isConnected() && bus.interface()->isServiceRegistered(
                                                QStringLiteral("org.freedesktop.secrets"));
            },
            15s);
    }

    // True when the keyring holds an item stored by the program of that service name.
    bool holdsItemOf(const QString& service) {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusConnection bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("private-keyring"));
        QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"),
                               QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"), bus);
        const QDBusMessage reply =
            secrets.call(QStringLiteral("SearchItems"),
                         QVariant::fromValue(QMap<QString, QString>{{"server", service}}));
        return reply.type() == QDBusMessage::ReplyMessage &&
               !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).isEmpty();
    }

  private:
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

// True when any regular file under `folder` holds `secret` as it was typed (the bench's link and
// sockets are not read).
bool AnyFileHolds(const QString& folder, const QByteArray& secret) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!std::filesystem::is_regular_file(path.toStdString()))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            return true;
    }
    return false;
}

// The password typed once in Publish to a broker... reaches the broker, is kept in the keyring,
// and lets the next start of the console in without asking; no file, output or log holds it.
TEST(KeyringProgram, ThePasswordTypedOnceIsKeptInTheKeyringForTheNextStart) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    PrivateKeyring keyring(bench.dir.filePath("keyring"));
    ASSERT_TRUE(keyring.ready()) << "no Secret Service on the test's own session bus";

    BenchBroker benchBroker(bench.dir.path());
    ASSERT_TRUE(benchBroker.start());
    const QByteArray& password = benchBroker.password;

    ConsoleLaunch how = bench.startup();
    how.environment = {{"DBUS_SESSION_BUS_ADDRESS", keyring.address().toUtf8()}};
    how.readErrors = true; // looked at for the password below
    QByteArray output;

    {
        RealConsole& console = bench.launch(how);
        ASSERT_TRUE(console.process().waitForStarted(5000));
        ASSERT_TRUE(console.findMainWindow());
        ASSERT_TRUE(ConnectFromTheMenu(
            console, QStringLiteral("mqtt://127.0.0.1:%1").arg(benchBroker.port()), password));
        ASSERT_TRUE(benchBroker.cameOnline(1)) << "the broker did not let the console in";
        ASSERT_TRUE(WaitUntil([&] { return keyring.holdsItemOf("probe-console"); }, 10s))
            << "nothing stored in the keyring";
        console.xdotool({"key", "Escape"});
        ASSERT_TRUE(
            WaitUntil([&] { return console.windows(QStringLiteral("^Publish")).isEmpty(); }, 10s));
        ASSERT_TRUE(console.exitWithTheExitButton());
        output += console.process().readAll() + console.process().readAllStandardError();
    }

    const QString settings = bench.dir.filePath("probe-console/probe-console.conf");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        file.readAll(),
        QStringLiteral("[mqtt]\nurl=mqtt://bench@127.0.0.1:%1\n").arg(benchBroker.port()).toUtf8());

    // Started again with the same settings and keyring: in without a question.
    {
        const std::size_t frames = bench.sim.frames().size();
        RealConsole& console = bench.launch(how);
        ASSERT_TRUE(console.process().waitForStarted(5000));
        ASSERT_TRUE(bench.sim.waitForFrames(frames + 1, 30s)) << "no version query";
        ASSERT_TRUE(console.findMainWindow(30s));
        EXPECT_TRUE(benchBroker.cameOnline(2)) << "the second start did not reach the broker";
        EXPECT_TRUE(console.windows(QStringLiteral("^Broker password")).isEmpty());
        EXPECT_TRUE(console.messageBoxes().isEmpty());
        ASSERT_TRUE(console.exitWithTheExitButton());
        output += console.process().readAll() + console.process().readAllStandardError();
    }
    EXPECT_FALSE(output.contains(password));
    EXPECT_FALSE(AnyFileHolds(bench.dir.path(), password));
}

} // namespace
