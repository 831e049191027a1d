// probe-cli: asks one probe on the bus from the command line, with the console's port rules.
//
//   probe-cli [COMM=n] [IEEE=nn] version     the switch box's version read
//   probe-cli [COMM=n] ident NN              the identity of the probe at address NN
//   probe-cli [COMM=n] read NN               its reading, as the console shows it
//   probe-cli [COMM=n] poll [--interval MS] [--count N] [--record FILE]
//             [--mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]] NN [NN ...]
//                                            the addresses in turn, round after round, as CSV
//                                            (and to an MQTT broker)
//   probe-cli --help | --version
#include "CommandLineOptions.h"
#include "LevelDecoding.h"
#include "NumberText.h"
#include "PollArguments.h"
#include "PollCommand.h"
#include "PortOpening.h"
#include "ProbeQueries.h"
#include "ProgramEnvironment.h"
#include "ReadingText.h"
#include "SerialCommPort.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>

using namespace probe;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Print(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// One usage a line and one option a line, so that new ones slot in as lines of their own;
// doc/man/probe-cli.1 says the same at more length.
const QString kUsageText = QStringLiteral(
    "usage: probe-cli [COMM=n] [IEEE=nn] version\n"
    "       probe-cli [COMM=n] ident NN\n"
    "       probe-cli [COMM=n] read NN\n"
    "       probe-cli [COMM=n] poll [--interval MS] [--count N] [--record FILE]\n"
    "                 [--mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]] NN [NN ...]\n"
    "       probe-cli --help | --version\n"
    "Port n (1 to 9) is the device in PROBE_CONSOLE_PORT<n>, else the one that [ports] n=\n"
    "of ~/.config/probe-console/probe-console.conf names, else /dev/ttyS<n-1>. Without\n"
    "COMM= the ports 1 to 4 are tried in turn. NN is a bus address from 00 to 99; IEEE=nn\n"
    "is the address of the version query (default 00, the switch box).\n"
    "version, ident and read print the answer on standard output; a failed query, or a port\n"
    "that cannot be opened and why, goes to standard error (exit 1; bad arguments exit 2).\n"
    "poll writes a CSV row per read to standard output or FILE (appended to), a round at\n"
    "most every MS milliseconds (default 0), for N rounds or until SIGINT or SIGTERM:\n"
    "  --interval MS   the shortest time from one round's start to the next\n"
    "  --count N       stop after N rounds\n"
    "  --record FILE   append the rows to FILE instead of standard output\n"
    "  --mqtt URL      also publish each read to the MQTT broker at mqtt://[user@]host[:port]\n"
    "                  (port 1883) or mqtts://[user@]host[:port] (TLS, port 8883), as JSON on\n"
    "                  PREFIX/NN, QoS 1, retained; the password is taken from the environment\n"
    "                  variable PROBE_CONSOLE_MQTT_PASSWORD only\n"
    "  --mqtt-cafile FILE  the CA of the broker's certificate (default: the system's store)\n"
    "  --mqtt-topic PREFIX the topic prefix (default probe-console/<host name>)\n"
    "  -h, --help      print this text and exit\n"
    "  --version       print the version and exit");

int Usage(const QString& why) {
    Print(stderr, QStringLiteral("probe-cli: ") + why);
    Print(stderr, kUsageText);
    return kUsage;
}

// Port trouble and why a port did not open go to stderr; a port number that is not valid ends
// the run.
class CliUi final : public UiHooks {
  public:
    bool selectOption(int) override { return true; }
    void messageBox(const QString& text, MessageIcon) override {
        Print(stderr, QStringLiteral("probe-cli: ") + text);
    }
    void portTrouble(int port, const QString& trouble) override {
        if (!trouble.isEmpty())
            Print(stderr, QStringLiteral("probe-cli: port %1, %2").arg(port).arg(trouble));
    }
    void notice(const QString& text) override {
        Print(stderr, QStringLiteral("probe-cli: ") + text);
    }
    void endProgram() override { std::exit(kFailed); }
};

bool ReadAddress(const QString& text, int& address) {
    if (text.isEmpty() || text.size() > 2)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    address = text.toInt();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            Print(stdout, kUsageText);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            Print(stdout, QStringLiteral("probe-cli " PROBE_VERSION));
            return 0;
        }
    }

    // The verb is the first word that is not an option; options may stand anywhere.
    qsizetype verbAt = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!args[i].contains(QStringLiteral("COMM=")) &&
            !args[i].contains(QStringLiteral("IEEE="))) {
            verbAt = i;
            break;
        }
    }
    if (verbAt < 0)
        return Usage(QStringLiteral("say what to ask: version, ident, read or poll"));
    const QString verb = args[verbAt];
    int address = 0;
    PollArguments pollArguments;
    if (verb == QLatin1String("ident") || verb == QLatin1String("read")) {
        if (!ReadAddress(args.value(verbAt + 1), address))
            return Usage(QStringLiteral("%1 needs a bus address from 00 to 99").arg(verb));
    } else if (verb == QLatin1String("poll")) {
        QString why;
        if (!ReadPollArguments(args.mid(verbAt + 1), QSysInfo::machineHostName(), pollArguments,
                               why))
            return Usage(why);
    } else if (verb != QLatin1String("version")) {
        return Usage(QStringLiteral("unknown command \"%1\"").arg(verb));
    }

    const CommandLineOptions options = ReadCommandLineOptions(args.join(QLatin1Char(' ')), 1);
    const SettingsRead settings = ReadSettings(SettingsPathsFromEnvironment());
    for (const SettingsProblem& problem : settings.problems)
        Print(stderr, QStringLiteral("probe-cli: ") + problem.text());
    SerialCommPort port(PortMapFromEnvironment(PortMapFromSettings(settings.settings)));
    SteadyClock clock;
    CliUi ui;
    std::int16_t portNo = options.portNo;
    OpenCommPort({port, clock}, ui, portNo, options.portNamed);
    if (!port.portOpen())
        return kFailed;
    const Link link{port, clock};
    const ScratchFile scratch = ScratchFileInWorkingDirectory();
    if (verb == QLatin1String("poll"))
        return PollCommand(
            link, pollArguments,
            [&scratch](const QByteArray& bytes) { return BytesToSingle(bytes, scratch); },
            qgetenv("PROBE_CONSOLE_MQTT_PASSWORD"));
    const QByteArray prefix = '#' + TwoDigitAddress(address).toLatin1();

    if (verb == QLatin1String("version")) {
        if (!ReadVersion(link, options.addrPrefix)) {
            Print(stderr, QStringLiteral("probe-cli: no version answer from %1 on port %2 (%3)")
                              .arg(QString::fromLatin1(options.addrPrefix))
                              .arg(portNo)
                              .arg(port.deviceName()));
            return kFailed;
        }
        Print(stdout, QStringLiteral("Version Read"));
        return 0;
    }
    if (verb == QLatin1String("ident")) {
        QByteArray reply;
        if (!QueryProbe(link, prefix, "?v", reply)) {
            Print(stderr, QStringLiteral("probe-cli: no identity from %1 on port %2 (%3)")
                              .arg(QString::fromLatin1(prefix))
                              .arg(portNo)
                              .arg(port.deviceName()));
            return kFailed;
        }
        Print(stdout, TrimSpaces(QString::fromLatin1(reply)));
        return 0;
    }
    QByteArray reply;
    if (!ReadLevel(link, prefix, reply)) {
        Print(stderr, QStringLiteral("probe-cli: no reading from %1 on port %2 (%3)")
                          .arg(QString::fromLatin1(prefix))
                          .arg(portNo)
                          .arg(port.deviceName()));
        return kFailed;
    }
    Print(stdout, ReadingText(BytesToSingle(reply, scratch), QStringLiteral("V\\m")));
    return 0;
}
