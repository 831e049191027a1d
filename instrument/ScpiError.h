#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace probe {

// The error codes the instrument puts in a client's error queue, with their standard texts.
enum class ScpiCode : int {
    NoError = 0,
    InvalidCharacter = -101,      // a byte that has no place in a message (0x7F and above)
    SyntaxError = -102,           // a header or a channel list that does not parse
    DataTypeError = -104,         // a parameter of the wrong kind
    ParameterNotAllowed = -108,   // more parameters than the command takes
    MissingParameter = -109,      // fewer parameters than the command needs
    HeaderSeparatorError = -111,  // the header runs into something other than a space or ";"
    UndefinedHeader = -113,       // no such command (or no such form of it)
    InvalidSuffix = -131,         // a number with a unit that is not the value's (200 MV)
    ExecutionError = -200,        // the console did not take a change in time
    CommandProtected = -203,      // a change from a client without the control right
    SettingsConflict = -221,      // a change the console cannot take now (a scan runs)
    DataOutOfRange = -222,        // an address above 99 or not a probe, a number out of range
    TooMuchData = -223,           // a channel list above kMostChannels addresses, a long reply
    IllegalParameterValue = -224, // a choice the instrument does not offer (FORM REAL)
    DataCorruptOrStale = -230,    // no good reading to give
    SystemError = -310,           // the server refuses a client (too many, not allowed)
    QueueOverflow = -350,         // the error queue was full
    InputBufferOverrun = -363,    // a message longer than the server takes
};

// The standard text of a code ("Undefined header").
QByteArrayView ScpiCodeText(ScpiCode code);

// One entry of an error queue: the code and its text, the standard text followed by ";" and a
// detail where one helps ("Data out of range;address 100").
struct ScpiError {
    ScpiCode code = ScpiCode::NoError;
    QByteArray text;
    bool operator==(const ScpiError&) const = default;
};

ScpiError MakeScpiError(ScpiCode code, QByteArrayView detail = {});

// As SYSTem:ERRor? answers it: -113,"Undefined header"
QByteArray ScpiErrorReply(const ScpiError& error);

// The bit of the event status register that an error of this code sets: command error 32,
// execution error 16, device-specific error 8, query error 4.
int EventStatusBit(ScpiCode code);

// A command error (-100 to -199) abandons the rest of its message.
inline bool IsCommandError(ScpiCode code) {
    return static_cast<int>(code) <= -100 && static_cast<int>(code) > -200;
}

} // namespace probe
