#pragma once

#include "assembly/CommandLineOptions.h"
#include "assembly/ProgramOptions.h"
#include "cli/PollArguments.h"
#include "uniformity/UniformityOptions.h"

#include <QString>
#include <QStringList>

namespace probe {

enum class CliVerb { Version, Ident, Read, Poll, Uniformity, Verify };

// What probe-cli is asked to do, from the words its options left (ProgramOptions::words):
//   [COMM=n] [IEEE=nn] version | ident NN | read NN | poll NN [NN ...] | uniformity ... |
//   verify FILE...
// The verb is the first word that holds neither "COMM=" nor "IEEE="; those are the port rules'
// (CommandLineOptions), found in the words alone. The poll's options (--interval, --count,
// --record, --mqtt...) are for poll alone. uniformity and verify take every word after them as
// their own (a recording may be named COMM=3.csv) and open no port.
struct CliCommand {
    CliVerb verb = CliVerb::Version;
    int address = 0;         // ident and read
    PollArguments poll;      // poll
    CommandLineOptions port; // the port and the version query's address
    QString error;           // a usage error (exit 2); empty when the command can run

    uniformity::UniformityOptions uniformity; // uniformity
    QStringList files;                        // verify
};

CliCommand ReadCliCommand(const ProgramOptions& options);

} // namespace probe
