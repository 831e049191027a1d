#include "app/ConsoleUsage.h"

#include "assembly/ProgramOptions.h"

namespace probe {

namespace {

constexpr qsizetype kWidth = 80; // the usage lines' width at most

// "Usage: probe-console [IEEE=nn] [COMM=n]" and the option table's groups, as many a line as
// fit, the next lines under the first group.
QString Synopsis() {
    const QString lead = QStringLiteral("Usage: probe-console");
    const QString indent(lead.size(), QLatin1Char(' '));
    QString text = lead;
    qsizetype column = lead.size();
    for (const QString& group :
         QStringList{QStringLiteral("[IEEE=nn]"), QStringLiteral("[COMM=n]")} +
             OptionSynopsis(Program::Console)) {
        if (column > lead.size() && column + 1 + group.size() > kWidth) {
            text += QLatin1Char('\n') + indent;
            column = indent.size();
        }
        text += QLatin1Char(' ') + group;
        column += 1 + group.size();
    }
    return text + QStringLiteral("\n       probe-console --help | --version\n\n");
}

} // namespace

// The usage line from the option table, then one option a line (continued lines indented), so
// that new options slot in as lines of their own; doc/man/probe-console.1 says the same at more
// length.
QString ConsoleUsage() {
    return Synopsis() +
           QStringLiteral(
               R"(The console for FT71W electric-field probes that share one RS-232 line through an HK42
switch box: type a range of bus addresses, press Start, and watch every probe's reading.

Options (anywhere on the command line, in exact case). IEEE= and COMM= are found in what the
options below leave, the first of each counting; each of those takes its value as the next word
or after '=' (a value starting with '-' after '=' alone), at most once; a word that starts
with "--" and is none of them is a mistake (exit 2):
  IEEE=nn      the bus address of the start-up version query (default 00, the switch box)
  COMM=n       open port n (1 to 9) alone; without it ports 1 to 4 are tried in turn
               and the first that opens is taken
)") + OptionHelp(Program::Console) +
           QStringLiteral(R"(  -h, --help   print this text and exit
  --version    print the version and exit

Ports and devices:
  Port n opens the device named in the environment variable PROBE_CONSOLE_PORT<n> (a USB
  adapter, a pseudo-terminal, any device path), otherwise /dev/ttyS<n-1>:
    port 1 /dev/ttyS0, port 2 /dev/ttyS1, ... port 9 /dev/ttyS8.
  The option buttons Comm1 to Comm4 open ports 1 to 4; each one's tooltip names its device,
  and after a failed opening why it failed, as standard error does.
  The line runs at 9600 baud, no parity, 8 data bits, 1 stop bit.

Files:
  flt2str      the latest reading's four raw bytes, in the current directory

Environment:
  PROBE_CONSOLE_PORT<n>         the device that port n opens
  PROBE_CONSOLE_MQTT_PASSWORD   the broker's password for the user in --mqtt's URL

Example:
  PROBE_CONSOLE_PORT1=/dev/ttyUSB0 probe-console COMM=1

See also: probe-cli(1), probe-sim(1), man probe-console.
)");
}

} // namespace probe
