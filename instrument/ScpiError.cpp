/*
 * Makes the entries of a client's error queue and turns them into reply text and status bits.
 * MakeScpiError takes the fixed text from ScpiCodeText and may add a detail, and ScpiErrorReply
 * writes the finished entry out. EventStatusBit goes by the number alone, so a detail never
 * changes the bit.
 */
#include "instrument/ScpiError.h"

namespace probe {

QByteArrayView ScpiCodeText(ScpiCode code) {
    switch (code) {
    case ScpiCode::NoError:
        return "No error";
    case ScpiCode::InvalidCharacter:
        return "Invalid character";
    case ScpiCode::SyntaxError:
        return "Syntax error";
    case ScpiCode::DataTypeError:
        return "Data type error";
    case ScpiCode::ParameterNotAllowed:
        return "Parameter not allowed";
    case ScpiCode::MissingParameter:
        return "Missing parameter";
    case ScpiCode::HeaderSeparatorError:
        return "Header separator error";
    case ScpiCode::UndefinedHeader:
        return "Undefined header";
    case ScpiCode::InvalidSuffix:
        return "Invalid suffix";
    case ScpiCode::ExecutionError:
        return "Execution error";
    case ScpiCode::CommandProtected:
        return "Command protected";
    case ScpiCode::SettingsConflict:
        return "Settings conflict";
    case ScpiCode::DataOutOfRange:
        return "Data out of range";
    case ScpiCode::TooMuchData:
        return "Too much data";
    case ScpiCode::IllegalParameterValue:
        return "Illegal parameter value";
    case ScpiCode::DataCorruptOrStale:
        return "Data corrupt or stale";
    case ScpiCode::SystemError:
        return "System error";
    case ScpiCode::QueueOverflow:
        return "Queue overflow";
    case ScpiCode::InputBufferOverrun:
        return "Input buffer overrun";
    }
    // Reached only with a value that is no enumerator, as a cast can make; having no default case
    // lets the compiler warn of a code added without a text.
    return "Error";
}

ScpiError MakeScpiError(ScpiCode code, QByteArrayView detail) {
    ScpiError error{code, ScpiCodeText(code).toByteArray()};
    if (!detail.isEmpty())
        error.text += ';' + detail.toByteArray();
    return error;
}

QByteArray ScpiErrorReply(const ScpiError& error) {
    return QByteArray::number(static_cast<int>(error.code)) + ",\"" + error.text + '"';
}

int EventStatusBit(ScpiCode code) {
    const int c = static_cast<int>(code);
    // Each range takes in its upper end and leaves its lower one to the next: -113 gives 32, -200
    // gives 16 and not 32.
    if (c <= -100 && c > -200)
        return 32;
    if (c <= -200 && c > -300)
        return 16;
    if (c <= -300 && c > -400)
        return 8;
    if (c <= -400 && c > -500)
        return 4;
    return 0;
}

} // namespace probe
