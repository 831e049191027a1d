// probe-cli: asks one probe on the bus from the command line, with the console's port rules.
//
//   probe-cli [COMM=n] [IEEE=nn] version     the switch box's version read
//   probe-cli [COMM=n] ident NN              the identity of the probe at address NN
//   probe-cli [COMM=n] read NN               its reading, as the console shows it
//   probe-cli [COMM=n] poll [--interval MS] [--count N] [--record FILE]
//             [--mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]]
//             [--scpi [ADDRESS:]PORT [--scpi-allow NETWORKS]] NN [NN ...]
//                                            the addresses in turn, round after round, as CSV
//                                            (and to an MQTT broker, and to SCPI clients);
//                                            the options are ProgramOptions', shared with
//                                            probe-console
//   probe-cli uniformity --method constant-power|constant-field --et V/M [OPTION ...]
//             --report FOLDER RECORDING...
//                                            the field uniformity of a calibration from its
//                                            recordings: a verdict line per polarisation, a
//                                            table and a report in FOLDER; no port is opened
//   probe-cli verify FILE...                  each file against the SHA-256 beside it (a
//                                            rotated recording's closed file)
//   probe-cli --help | --version
#include "assembly/PortChoice.h"
#include "assembly/ProgramEnvironment.h"
#include "assembly/ProgramOptions.h"
#include "cli/CliCommand.h"
#include "cli/PollCommand.h"
#include "cli/VerifyCommand.h"
#include "link/LevelDecoding.h"
#include "link/NumberText.h"
#include "link/PlainText.h"
#include "link/ProbeQueries.h"
#include "link/SerialCommPort.h"
#include "readings/ReadingText.h"
#include "uniformity/UniformityRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace probe;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Print(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// One usage a line and one option a line, so that new ones slot in as lines of their own; the
// options' lines come from their table. doc/man/probe-cli.1 says the same at more length.
QString UsageText() {
    return QStringLiteral(
               "usage: probe-cli [COMM=n] [IEEE=nn] version\n"
               "       probe-cli [COMM=n] ident NN\n"
               "       probe-cli [COMM=n] read NN\n"
               "       probe-cli [COMM=n] poll [OPTION ...] NN [NN ...]\n"
               "       probe-cli uniformity --method constant-power|constant-field --et V/M\n"
               "                 [--ec V/M] [--points N] [--concession-share S]\n"
               "                 [--concession-width DB] [--concession-below HZ] [--site TEXT]\n"
               "                 [--antenna TEXT] [--distance TEXT] [--certificate IDENTITY=TEXT]\n"
               "                 --report FOLDER RECORDING...\n"
               "       probe-cli verify FILE...\n"
               "       probe-cli --help | --version\n"
               "Port n (1 to 9) is the device in PROBE_CONSOLE_PORT<n>, else the one that [ports] "
               "n=\n"
               "of ~/.config/probe-console/probe-console.conf names, else /dev/ttyS<n-1>. Without\n"
               "COMM= the ports 1 to 4 are tried in turn. NN is a bus address from 00 to 99; "
               "IEEE=nn\n"
               "is the address of the version query (default 00, the switch box).\n"
               "version, ident and read print the answer on standard output; a failed query, or a "
               "port\n"
               "that cannot be opened and why, goes to standard error.\n"
               "poll writes a CSV row per read to standard output or FILE (appended to), a round "
               "at\n"
               "most every MS milliseconds, for N rounds or until SIGINT or SIGTERM, or until the\n"
               "reader of the standard output goes away. Its options take their value as the next\n"
               "word or after '=' (a value starting with '-' after '=' alone), each at most "
               "once:\n") +
           OptionHelp(Program::Cli) +
           QStringLiteral(
               "uniformity judges a field-uniformity calibration from the console's recordings "
               "and\n"
               "writes FOLDER/uniformity.csv and FOLDER/report.html; it opens no port (see\n"
               "probe-cli(1) and docs/uniformity.md for its options and rules).\n"
               "verify checks each FILE against FILE.sha256, which a recording that rotates writes "
               "as\n"
               "it closes a file, and prints a line for each: FILE: OK, or FILE: FAILED and why.\n"
               "  -h, --help     print this text and exit\n"
               "  --version      print the version and exit\n"
               "Exit status: 0 done; 1 a failed query, no port, a file that cannot be opened, "
               "every\n"
               "probe switched off, a read not recorded, or a broker never reached; for "
               "uniformity,\n"
               "1 a polarisation that fails or recordings that cannot be evaluated; for verify, 1 "
               "a\n"
               "file that does not match, is truncated or has no checksum; 2 bad arguments.\n"
               "Environment: PROBE_CONSOLE_PORT<n>, and PROBE_CONSOLE_MQTT_PASSWORD, the broker's\n"
               "password for the user in --mqtt's URL (taken out of the environment once read).");
}

int Usage(const QString& why) {
    Print(stderr, QStringLiteral("probe-cli: ") + why);
    Print(stderr, UsageText());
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

} // namespace

int main(int argc, char** argv) {
    // The line and the environment, read once, before anything else looks at them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramOptions options =
        ReadProgramOptions(Program::Cli, arguments, TakeStartEnvironment());
    switch (options.info) {
    case InfoRequest::Help:
        Print(stdout, UsageText());
        return 0;
    case InfoRequest::Version:
        Print(stdout, QStringLiteral("probe-cli " PROBE_VERSION));
        return 0;
    case InfoRequest::Run:
        break;
    }
    if (!options.error.isEmpty())
        return Usage(options.error);
    for (const QString& problem : options.settingsProblems.lines())
        Print(stderr, QStringLiteral("probe-cli: ") + problem);
    const CliCommand command = ReadCliCommand(options);
    if (!command.error.isEmpty())
        return Usage(command.error);
    if (command.verb == CliVerb::Uniformity)
        return uniformity::RunUniformity(
            command.uniformity,
            {"probe-cli", PROBE_VERSION,
             QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
            std::cout, std::cerr);
    if (command.verb == CliVerb::Verify)
        return VerifyCommand(command.files, stdout);

    QCoreApplication app(argc, argv);
    SerialCommPort port(options.portMap);
    SteadyClock clock;
    CliUi ui;
    std::int16_t portNo = command.port.portNo;
    OpenCommPort({port, clock}, ui, portNo, command.port.portNamed);
    if (!port.portOpen())
        return kFailed;
    const Link link{port, clock};
    const ScratchFile scratch = ScratchFileInWorkingDirectory();
    if (command.verb == CliVerb::Poll)
        return PollCommand(
            link, command.poll,
            [&scratch](const QByteArray& bytes) { return BytesToSingle(bytes, scratch); }, options);
    const QByteArray prefix = '#' + TwoDigitAddress(command.address).toLatin1();

    if (command.verb == CliVerb::Version) {
        if (!ReadVersion(link, command.port.addrPrefix)) {
            Print(stderr, QStringLiteral("probe-cli: no version answer from %1 on port %2 (%3)")
                              .arg(QString::fromLatin1(command.port.addrPrefix))
                              .arg(portNo)
                              .arg(port.deviceName()));
            return kFailed;
        }
        Print(stdout, QStringLiteral("Version Read"));
        return 0;
    }
    if (command.verb == CliVerb::Ident) {
        QByteArray reply;
        if (!QueryProbe(link, prefix, "?v", reply)) {
            Print(stderr, QStringLiteral("probe-cli: no identity from %1 on port %2 (%3)")
                              .arg(QString::fromLatin1(prefix))
                              .arg(portNo)
                              .arg(port.deviceName()));
            return kFailed;
        }
        Print(stdout, PlainText(TrimSpaces(QString::fromLatin1(reply))));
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
