/*
 * Runs the SCPI messages of one client against the readings board and builds the replies. execute
 * takes a message apart into units; run looks each one up in the command table, checks the
 * client's right to change something and calls the handler, whose optional text becomes one part
 * of the reply. Trouble goes into the error queue and the event status, not into the reply, and a
 * command error ends the message. The armed measurement, m_arm, ties the trigger commands, the
 * status registers and the readings together. observeStatus pulls the board's state in, so a
 * handler that reports status calls it first.
 */
#include "instrument/ScpiSession.h"

#include "instrument/ScpiHeader.h"
#include "instrument/ScpiParameters.h"
#include "instrument/ScpiReplyText.h"
#include "readings/ReadingFields.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace probe {

namespace {

// Pads to two digits and cuts nothing off: 5 gives "05", 12 gives "12", and a three-digit address
// would stay whole.
QByteArray AddressText(int address) {
    return QByteArray::number(address).rightJustified(2, '0');
}

// Keeps an error's text short when a long channel list fails: of ten addresses, eight are named
// and "and 2 more" closes the text.
constexpr int kAddressesNamedInAnError = 8;

// "05, 07 and 3 more"
QByteArray AddressesText(const std::vector<int>& addresses) {
    QByteArray text;
    const std::size_t named = std::min<std::size_t>(addresses.size(), kAddressesNamedInAnError);
    for (std::size_t i = 0; i < named; ++i)
        text += (i ? ", " : "") + AddressText(addresses[i]);
    if (addresses.size() > named)
        text += " and " + QByteArray::number(qsizetype(addresses.size() - named)) + " more";
    return text;
}

// Reads entry.read in the Good case without a test, so it relies on StateOf answering Good for no
// entry that lacks a read.
QByteArray StateWord(const ProbeEntry& entry) {
    switch (StateOf(entry)) {
    case ProbeState::Good:
        // A reading that its probe's correction table could not correct: the probe's own.
        return entry.read->correction.calibration == Calibration::Uncal ? "UNCAL" : "GOOD";
    case ProbeState::Failed:
        return "FAILED";
    case ProbeState::Off:
        return "OFF";
    case ProbeState::None:
        return "NONE";
    case ProbeState::Scan:
        return "SCAN";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns of unhandled enumerators can point here when a state is added.
    return "NONE";
}

// Goes over to floating seconds before the text is made, so the fraction survives: 2500 ms becomes
// 2.5, where a cast to whole seconds would give 2.
QByteArray Seconds(std::chrono::milliseconds d) {
    return SecondsNr2(std::chrono::duration<double>(d).count());
}

constexpr int kOperationComplete = 1;   // event status bit 0
constexpr int kQuestionableSummary = 8; // status byte bit 3
constexpr int kErrorQueueNotEmpty = 4;  // status byte bit 2
constexpr int kEventStatusSummary = 32; // status byte bit 5
constexpr int kRequestService = 64;     // status byte bit 6
constexpr int kOperationSummary = 128;  // status byte bit 7
// All eight bits set: the upper bound that mask() holds *ESE and *SRE to.
constexpr int kLargestEventMask = 255;
// *TST?: what the self-test found wrong, bit by bit (0: nothing).
constexpr int kTestNoPort = 1;
// The self-test's bits add up in one number: a program that answers with its port closed, on a
// board without a scan, gives 1 + 2 = 3.
constexpr int kTestNoScan = 2;
constexpr int kTestNoAnswer = 4;

} // namespace

// One row of the command table. The form picks the row for a query or a setting, and the right is
// checked in run before the handler is called. A handler returns text for a query it could answer
// and nothing for a setting or after raising an error. With Form::Both one handler serves both and
// tells them apart by unit.query.
struct ScpiSession::Command {
    enum class Form { Query, Set, Both };
    // Who may send its set form: every client, or those with the control right, for the polling
    // (Control) or the test context (Context); its query form is every client's.
    enum class Right { Everyone, Control, Context };
    QByteArrayView pattern;
    Form form;
    Right right;
    std::optional<QByteArray> (ScpiSession::*handler)(const ScpiUnit&);
};

// Every command the instrument knows. A new one is a line here and its handler; a change of the
// console is Right::Control and reaches the program through m_rights.program.
const ScpiSession::Command* ScpiSession::find(const ScpiUnit& unit) {
    using Form = Command::Form;
    using Right = Command::Right;
    constexpr Right all = Right::Everyone;
    // The first row that fits wins. A header may stand twice with different forms: SYSTem:DATE as
    // a query goes to systemDate, while its set form passes over that row and ends at
    // protectedSetting further down.
    static const Command kCommands[] = {
        {"*IDN", Form::Query, all, &ScpiSession::identify},
        {"*RST", Form::Set, all, &ScpiSession::reset},
        {"*CLS", Form::Set, all, &ScpiSession::clearStatus},
        {"*OPC", Form::Both, all, &ScpiSession::operationComplete},
        {"*ESR", Form::Query, all, &ScpiSession::eventStatus},
        {"*ESE", Form::Both, all, &ScpiSession::eventStatusEnable},
        {"*STB", Form::Query, all, &ScpiSession::statusByte},
        {"*SRE", Form::Both, all, &ScpiSession::serviceRequestEnable},
        {"*WAI", Form::Set, all, &ScpiSession::wait},
        {"*TST", Form::Query, all, &ScpiSession::selfTest},
        {"SYSTem:ERRor[:NEXT]", Form::Query, all, &ScpiSession::nextError},
        {"SYSTem:ERRor:ALL", Form::Query, all, &ScpiSession::allErrors},
        {"SYSTem:ERRor:COUNt", Form::Query, all, &ScpiSession::errorCountReply},
        {"SYSTem:VERSion", Form::Query, all, &ScpiSession::version},
        {"SYSTem:DATE", Form::Query, all, &ScpiSession::systemDate},
        {"SYSTem:TIME", Form::Query, all, &ScpiSession::systemTime},
        {"STATus:OPERation[:EVENt]", Form::Query, all, &ScpiSession::operationEvent},
        {"STATus:OPERation:CONDition", Form::Query, all, &ScpiSession::operationCondition},
        {"STATus:OPERation:ENABle", Form::Both, all, &ScpiSession::operationEnable},
        {"STATus:QUEStionable[:EVENt]", Form::Query, all, &ScpiSession::questionableEvent},
        {"STATus:QUEStionable:CONDition", Form::Query, all, &ScpiSession::questionableCondition},
        {"STATus:QUEStionable:ENABle", Form::Both, all, &ScpiSession::questionableEnable},
        {"STATus:PRESet", Form::Set, all, &ScpiSession::statusPreset},
        {"INITiate[:IMMediate]", Form::Set, all, &ScpiSession::initiate},
        {"INITiate:CONTinuous", Form::Both, all, &ScpiSession::continuous},
        {"ABORt", Form::Set, all, &ScpiSession::abort},
        {"TRIGger:SOURce", Form::Both, all, &ScpiSession::triggerSource},
        {"TRIGger:TIMeout", Form::Both, all, &ScpiSession::triggerTimeout},
        {"CONFigure[:EFIeld]", Form::Both, all, &ScpiSession::configure},
        {"UNIT[:EFIeld]", Form::Query, all, &ScpiSession::unit},
        {"FORMat[:DATA]", Form::Both, all, &ScpiSession::format},
        {"FETCh[:EFIeld]", Form::Query, all, &ScpiSession::fetch},
        {"FETCh:STATe", Form::Query, all, &ScpiSession::state},
        {"FETCh:AGE", Form::Query, all, &ScpiSession::age},
        {"FETCh:TIME", Form::Query, all, &ScpiSession::time},
        {"FETCh:SEQuence", Form::Query, all, &ScpiSession::sequence},
        {"FETCh:ALL", Form::Query, all, &ScpiSession::all},
        {"FETCh:RAW", Form::Query, all, &ScpiSession::fetchRaw},
        {"FETCh:CORRection", Form::Query, all, &ScpiSession::fetchCorrection},
        {"[:SENSe]:FREQuency[:CW]", Form::Both, Right::Context, &ScpiSession::frequency},
        {"[:SENSe]:POLarization", Form::Both, Right::Context, &ScpiSession::polarisation},
        {"TEST:POINt", Form::Both, Right::Context, &ScpiSession::point},
        {"TEST:FPOWer", Form::Both, Right::Context, &ScpiSession::forwardPower},
        {"TEST:CLEar", Form::Set, Right::Context, &ScpiSession::clearContext},
        {"READ[:EFIeld]", Form::Query, all, &ScpiSession::read},
        {"MEASure[:EFIeld]", Form::Query, all, &ScpiSession::read},
        {"ROUTe:CATalog", Form::Query, all, &ScpiSession::catalogue},
        {"ROUTe:CLOSe", Form::Both, Right::Control, &ScpiSession::close},
        {"ROUTe:OPEN", Form::Both, Right::Control, &ScpiSession::open},
        // Known, and not offered over the network: a scan stops the polling for seconds, and
        // the console keeps the system's clock.
        {"ROUTe:SCAN", Form::Set, all, &ScpiSession::protectedSetting},
        {"SYSTem:DATE", Form::Set, all, &ScpiSession::protectedSetting},
        {"SYSTem:TIME", Form::Set, all, &ScpiSession::protectedSetting},
    };
    // Built once, on the first call, and then shared by the sessions; C++ makes the initialisation
    // of a local static wait for one thread, which matters because clients run on threads of their
    // own. Pattern i belongs to kCommands[i], so the two must keep the same order and length.
    static const std::vector<ScpiHeaderPattern> kPatterns = [] {
        std::vector<ScpiHeaderPattern> patterns;
        for (const Command& c : kCommands)
            patterns.emplace_back(c.pattern);
        return patterns;
    }();
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const Command& c = kCommands[i];
        // Leaves out rows of the wrong form: a Query row for a setting, a Set row for a query.
        // Both passes in either case.
        if (c.form != Form::Both && (c.form == Form::Query) != unit.query)
            continue;
        // A common command is compared as a whole, as it has a single node and no optional parts.
        // For other headers the star rows are left out before the pattern is tried.
        if (unit.common ? unit.path.size() == 1 && unit.path[0] == c.pattern
                        : !c.pattern.startsWith('*') && kPatterns[i].matches(unit.path))
            return &c;
    }
    // Also the end for a known header in a form it lacks: *IDN without its question mark finds no
    // row, and run reports it as an undefined header.
    return nullptr;
}

ScpiSession::ScpiSession(ReadingBoard& board, InstrumentIdentity identity, WallClock& wallClock,
                         ScpiClientRights rights)
    : m_board(board), m_identity(std::move(identity)), m_wallClock(wallClock), m_rights(rights) {
    // The events tell what changed since the client came, the conditions what stands.
    observeStatus();
    // The call above has also stored the board's counters in m_lastStatus, so the next observation
    // counts rises from here on. Clearing the events without it would let the first later look
    // report scans and alarms from before the client came.
    m_operation.clearEvent();
    m_questionable.clearEvent();
}

// Runs one message and returns its whole reply with the line end, or nothing when no unit produced
// one. The replies are joined by semicolons: "*OPC?;UNIT?" with nothing armed gives "1;V/M" and a
// newline. Errors are not in the returned bytes; the client has to ask for them.
QByteArray ScpiSession::execute(QByteArrayView message) {
    // The flag belongs to one message: left set from the last one, it would keep this one from
    // running at all.
    m_abandon = false;
    QList<QByteArray> replies;
    qsizetype replySize = 0;
    ScpiMessageReader reader(message);
    while (!m_abandon) {
        const ScpiStep step = reader.next();
        // A message that stops being readable part way still sends the replies of the units before
        // the trouble, since those have already run.
        if (step.error) {
            raise(*step.error);
            break;
        }
        // Neither an error nor a unit means the message is at its end.
        if (!step.unit)
            break;
        run(*step.unit, replies, replySize);
    }
    // A message of settings alone is answered with silence. A lone newline here would be taken for
    // the reply to the client's next query.
    if (replies.isEmpty())
        return {};
    return replies.join(';') + '\n';
}

// Takes one unit through lookup, right, handler and reply size, in that order, so a refused
// setting never reaches its handler. Queries skip the right check.
void ScpiSession::run(const ScpiUnit& unit, QList<QByteArray>& replies, qsizetype& replySize) {
    const Command* command = find(unit);
    if (!command) {
        raise(ScpiCode::UndefinedHeader);
        return;
    }
    // A change needs the control right, and something that takes it.
    const auto mayChange = [this](Command::Right right) {
        // The null tests are part of the right: set handlers of Control and Context rows use
        // m_rights.program or m_rights.context without testing them again. A row given the wrong
        // right would let a null pointer through.
        switch (right) {
        case Command::Right::Everyone:
            return true;
        case Command::Right::Control:
            return m_rights.control && m_rights.program;
        case Command::Right::Context:
            return m_rights.control && m_rights.context;
        }
        return false;
    };
    if (!unit.query && !mayChange(command->right)) {
        raise(ScpiCode::CommandProtected, "this client has no control right (--scpi-control)");
        return;
    }
    std::optional<QByteArray> reply = (this->*command->handler)(unit);
    // A query that failed adds nothing to the reply, not even an empty part, so a client that
    // joins queries in one message may get fewer parts than it asked for and finds the reason in
    // the error queue.
    if (!unit.query || !reply)
        return;
    // The line end and the separators count.
    if (replySize + reply->size() + 1 > kLongestReply) {
        // The reply that would pass the limit is dropped whole, and the ones gathered before it
        // are still sent.
        raise(ScpiCode::TooMuchData,
              "the reply would pass " + QByteArray::number(kLongestReply) + " bytes");
        // Set by hand, because raise ends the message only for command errors, and later queries
        // must not follow a gap in the replies.
        m_abandon = true;
        return;
    }
    // The one byte is the semicolon after this reply or, for the last, the newline. "1" and "V/M"
    // count 2 + 4 = 6, the length of the joined line.
    replySize += reply->size() + 1;
    replies.append(std::move(*reply));
}

// The one way an error gets out: into the queue for SYSTem:ERRor? and as a bit in the event status
// for *ESR?. Only a command error stops the units that follow; after others the message goes on.
// It does not leave the handler, so the caller returns by itself.
void ScpiSession::raise(const ScpiError& error) {
    m_errors.push(error);
    m_eventStatus |= EventStatusBit(error.code);
    if (IsCommandError(error.code))
        m_abandon = true;
}

// Raises the error itself, so a handler only has to return when this says false; raising again
// would queue the same trouble twice.
bool ScpiSession::noParameters(const ScpiUnit& unit) {
    if (unit.parameters.empty())
        return true;
    raise(ScpiCode::ParameterNotAllowed);
    return false;
}

// Gives the text of the sole parameter, not yet interpreted. None and too many are different
// errors, both raised here.
std::optional<QByteArray> ScpiSession::oneParameter(const ScpiUnit& unit) {
    if (unit.parameters.empty()) {
        raise(ScpiCode::MissingParameter);
        return {};
    }
    if (unit.parameters.size() > 1) {
        raise(ScpiCode::ParameterNotAllowed);
        return {};
    }
    return unit.parameters[0];
}

// The addresses a unit means, in the order the reply will have. An omitted list stands for every
// probe in the catalogue unless `required` is set. Nothing returned means an error was raised; an
// empty vector is a valid answer, the one for an empty catalogue, and the query goes on with it.
std::optional<std::vector<int>> ScpiSession::channels(const ScpiUnit& unit, bool required) {
    if (unit.parameters.size() > 1) {
        raise(ScpiCode::ParameterNotAllowed);
        return {};
    }
    if (unit.parameters.empty()) {
        if (required) {
            raise(ScpiCode::MissingParameter, "a channel list such as (@2,3,5:7)");
            return {};
        }
        std::vector<int> addresses;
        for (const ScannedProbe& p : m_board.catalogue())
            addresses.push_back(p.address);
        return addresses;
    }
    // The look of the parameter is tested apart from its contents, so that a plain number is a
    // wrong data type, while a faulty channel list gets the parser's own, more exact error.
    if (!LooksLikeChannelList(unit.parameters[0])) {
        raise(ScpiCode::DataTypeError, "a channel list such as (@2,3,5:7)");
        return {};
    }
    auto parsed = ParseChannelList(unit.parameters[0]);
    if (const ScpiError* error = std::get_if<ScpiError>(&parsed)) {
        raise(*error);
        return {};
    }
    return std::get<std::vector<int>>(std::move(parsed));
}

std::optional<int> ScpiSession::mask(const ScpiUnit& unit, int largest) {
    const std::optional<QByteArray> text = oneParameter(unit);
    if (!text)
        return {};
    const QByteArray range = "a number from 0 to " + QByteArray::number(largest);
    const std::optional<double> value = DecimalNumber(*text);
    if (!value) {
        raise(ScpiCode::DataTypeError, range);
        return {};
    }
    const double rounded = std::nearbyint(*value);
    if (rounded < 0 || rounded > largest) {
        raise(ScpiCode::DataOutOfRange, range);
        return {};
    }
    return static_cast<int>(rounded);
}

// The limit for calls into the program: the client's read timeout counted from this moment,
// together with the board's stopping state. Make a new one for each call, since the deadline is a
// fixed point in time.
CallLimit ScpiSession::callLimit() const {
    return {std::chrono::steady_clock::now() + m_readTimeout, &m_board.stopping()};
}

// --- The common commands --------------------------------------------------------------------

std::optional<QByteArray> ScpiSession::identify(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // The commas separate the four fields, in an order that clients rely on. Each field goes
    // through IdentityField on its own, before the separators are added.
    return IdentityField(m_identity.maker) + ',' + IdentityField(m_identity.model) + ',' +
           IdentityField(m_identity.serial) + ',' + IdentityField(m_identity.version);
}

std::optional<QByteArray> ScpiSession::reset(const ScpiUnit& unit) {
    // The client's own settings; as IEEE 488.2 has it, the error queue and the status registers
    // stay. The console's state (what is polled) is not the client's to reset.
    if (noParameters(unit)) {
        m_readTimeout = kDefaultReadTimeout;
        m_arm.reset();
        // Dropped without setting the operation complete bit. ABORt differs: it observes the
        // status after disarming, and a waiting *OPC then completes.
        m_operationCompletePending = false;
        // The test context is the executive's: one with the control right starts from none.
        if (m_rights.control && m_rights.context)
            m_rights.context->clear();
    }
    return {};
}

std::optional<QByteArray> ScpiSession::clearStatus(const ScpiUnit& unit) {
    if (noParameters(unit)) {
        m_errors.clear();
        m_eventStatus = 0;
        // Observing first takes in what the board counted up to now, and the two lines below throw
        // those events away. Without it a scan that ended just before *CLS would show up as a new
        // event at the next query. Conditions are left alone: an alarm that still stands stays in
        // the condition register.
        observeStatus();
        m_operation.clearEvent();
        m_questionable.clearEvent();
        m_operationCompletePending = false;
    }
    return {};
}

std::optional<QByteArray> ScpiSession::operationComplete(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    if (unit.query) {
        // Holds this client's thread until the armed reads are settled or their deadline passes.
        // The reply is "1" in both cases, so it says that the waiting is over, not that the
        // readings are good.
        awaitArm();
        return QByteArray("1");
    }
    m_operationCompletePending = true;
    observeStatus(); // sets the bit at once when nothing is armed
    return {};
}

std::optional<QByteArray> ScpiSession::eventStatus(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // A *OPC whose arm has completed since the last look gets its bit only in this call, so it has
    // to come before the status is copied.
    observeStatus();
    const int status = m_eventStatus;
    // Reading the event status clears it: an event is told once. The enable mask stays.
    m_eventStatus = 0;
    return QByteArray::number(status);
}

std::optional<QByteArray> ScpiSession::eventStatusEnable(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray::number(m_eventStatusEnable))
                                  : std::nullopt;
    // A refused value leaves the old mask in force; mask has already raised the error.
    if (const std::optional<int> value = mask(unit, kLargestEventMask))
        m_eventStatusEnable = *value;
    return {};
}

// Puts the byte together afresh from the queue and the registers and clears nothing, so asking
// twice gives the same answer as long as nothing changes in between.
std::optional<QByteArray> ScpiSession::statusByte(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    observeStatus();
    int status = 0;
    if (m_errors.size() > 0)
        status |= kErrorQueueNotEmpty;
    if (m_questionable.summary())
        status |= kQuestionableSummary;
    if (m_eventStatus & m_eventStatusEnable)
        status |= kEventStatusSummary;
    if (m_operation.summary())
        status |= kOperationSummary;
    // Comes last because it summarises the bits above. With an error waiting (4) and *SRE 4 set, 4
    // & 4 is not zero, so 64 is added and the reply is 68.
    if (status & m_serviceRequestEnable)
        status |= kRequestService;
    return QByteArray::number(status);
}

// Bit 6 is taken out without an error: after *SRE 255 the query answers 191.
std::optional<QByteArray> ScpiSession::serviceRequestEnable(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray::number(m_serviceRequestEnable))
                                  : std::nullopt;
    // Bit 6 summarises the others; it cannot be enabled.
    if (const std::optional<int> value = mask(unit, kLargestEventMask))
        m_serviceRequestEnable = *value & ~kRequestService;
    return {};
}

// Blocks like *OPC? but without a reply, so the units after it in the message run once the armed
// reads are settled or their deadline has passed. A passed deadline raises no error here.
std::optional<QByteArray> ScpiSession::wait(const ScpiUnit& unit) {
    if (noParameters(unit))
        awaitArm();
    return {};
}

std::optional<QByteArray> ScpiSession::selfTest(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // Asking the program may take as long as the client's read timeout. A session without a
    // program tests a default ProgramCheck in its place.
    const ProgramCheck check =
        m_rights.program ? m_rights.program->check(callLimit()) : ProgramCheck{};
    int found = 0;
    if (!check.answered)
        found |= kTestNoAnswer;
    if (!check.portOpen)
        found |= kTestNoPort;
    if (!m_board.scanned())
        found |= kTestNoScan;
    return QByteArray::number(found);
}

// --- SYSTem ---------------------------------------------------------------------------------

std::optional<QByteArray> ScpiSession::nextError(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // Taking the entry removes it from the queue, so a client empties the queue by asking again
    // and again.
    return ScpiErrorReply(m_errors.take());
}

std::optional<QByteArray> ScpiSession::allErrors(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    QList<QByteArray> all;
    // The loop takes once before it looks at the size, so an empty queue still gives a reply of
    // one entry. The queue is empty afterwards.
    do
        all.append(ScpiErrorReply(m_errors.take()));
    while (m_errors.size() > 0);
    return all.join(',');
}

std::optional<QByteArray> ScpiSession::errorCountReply(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    return QByteArray::number(m_errors.size());
}

std::optional<QByteArray> ScpiSession::version(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    return QByteArray("1999.0");
}

// The console's clock in UTC, as FETCh:TIME? gives the reads' times.
std::optional<QByteArray> ScpiSession::systemDate(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // Rounding down to days leaves the calendar date. The parts are plain numbers without padding:
    // 7 March 2025 is sent as 2025,3,7.
    const std::chrono::year_month_day date{
        std::chrono::floor<std::chrono::days>(m_wallClock.now())};
    return QByteArray::number(static_cast<int>(date.year())) + ',' +
           QByteArray::number(static_cast<unsigned>(date.month())) + ',' +
           QByteArray::number(static_cast<unsigned>(date.day()));
}

std::optional<QByteArray> ScpiSession::systemTime(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    const WallClock::TimePoint now = m_wallClock.now();
    // The time since midnight, cut to milliseconds and split. The fraction goes with the seconds:
    // 09:05:07.250 gives 9, 5 and 7.25.
    const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::milliseconds>(
        now - std::chrono::floor<std::chrono::days>(now))};
    return QByteArray::number(time.hours().count()) + ',' +
           QByteArray::number(time.minutes().count()) + ',' +
           SecondsNr2(std::chrono::duration<double>(time.seconds() + time.subseconds()).count());
}

// --- STATus ---------------------------------------------------------------------------------

void ScpiSession::observeStatus() {
    // The board does not call the session; each look compares its present state with the one seen
    // last. The flags give the conditions, and the counters catch what came and went in between:
    // if scans went from 3 to 4 and none is running now, the condition is 0 but the scanning bit
    // is still passed on as risen.
    const BoardStatus now = m_board.status();
    int operation = now.scanning ? kOperationScanning : 0;
    // Measuring is this client's own condition, not the board's: it stands while an arm still
    // waits for reads.
    if (m_arm && !armComplete())
        operation |= kOperationMeasuring;
    m_operation.observe(operation, now.scans != m_lastStatus.scans ? kOperationScanning : 0);
    const int questionable = (now.withoutGood ? kQuestionableWithoutGood : 0) |
                             (now.alarmRaised ? kQuestionableAlarm : 0);
    const int risen =
        (now.withoutGoodRises != m_lastStatus.withoutGoodRises ? kQuestionableWithoutGood : 0) |
        (now.alarmRises != m_lastStatus.alarmRises ? kQuestionableAlarm : 0);
    m_questionable.observe(questionable, risen);
    // Only after both comparisons. Stored earlier, the new state would be compared with itself and
    // no rise would be seen.
    m_lastStatus = now;
    // With nothing armed, or the arm settled or past its deadline, the waiting *OPC completes. The
    // pending flag is dropped with it, so one *OPC sets the bit once.
    if (m_operationCompletePending && !(operation & kOperationMeasuring)) {
        m_eventStatus |= kOperationComplete;
        m_operationCompletePending = false;
    }
}

std::optional<QByteArray> ScpiSession::registerEvent(const ScpiUnit& unit,
                                                     ScpiStatusRegister& status) {
    if (!noParameters(unit))
        return {};
    // Brings the register up to date, so that what happened since the last command is part of this
    // answer.
    observeStatus();
    return QByteArray::number(status.takeEvent());
}

std::optional<QByteArray> ScpiSession::registerCondition(const ScpiUnit& unit,
                                                         ScpiStatusRegister& status) {
    if (!noParameters(unit))
        return {};
    observeStatus();
    return QByteArray::number(status.condition());
}

// Needs no look at the board, since the mask is the client's own setting. A refused value leaves
// it as it was.
std::optional<QByteArray> ScpiSession::registerEnable(const ScpiUnit& unit,
                                                      ScpiStatusRegister& status) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray::number(status.enable()))
                                  : std::nullopt;
    if (const std::optional<int> value = mask(unit, ScpiStatusRegister::kLargestMask))
        status.setEnable(*value);
    return {};
}

std::optional<QByteArray> ScpiSession::statusPreset(const ScpiUnit& unit) {
    // Resets the two enable masks and nothing else: conditions, recorded events, and the masks of
    // *ESE and *SRE stay.
    if (noParameters(unit)) {
        m_operation.setEnable(0);
        m_questionable.setEnable(0);
    }
    return {};
}

// --- The trigger model ----------------------------------------------------------------------

void ScpiSession::arm(std::vector<int> addresses) {
    // Replaces an earlier arm. The mark separates reads that count as fresh from older ones, and
    // the deadline is fixed here: after INITiate with a timeout of 2 s, TRIGger:TIMeout 5 does not
    // lengthen the running arm. The status is observed at once so that the measuring condition is
    // seen even if the reads arrive before the client's next query.
    m_arm =
        Arm{m_board.mark(), std::chrono::steady_clock::now() + m_readTimeout, std::move(addresses)};
    observeStatus();
}

// Answers without blocking whether there is anything left to wait for. True does not mean success:
// no arm, an empty address list and a passed deadline all count as complete.
bool ScpiSession::armComplete() const {
    if (!m_arm)
        return true;
    if (std::chrono::steady_clock::now() >= m_arm->deadline)
        return true;
    const std::vector<ProbeEntry> entries = m_board.entries(m_arm->addresses);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!ReadingBoard::IsSettled(entries[i], m_arm->mark))
            return false;
    return true;
}

// Waits on the board for the armed addresses. The result is not used, since the callers only need
// the wait to be over. The arm stays in place, so a later FETCh? still judges its reads by the
// same mark.
void ScpiSession::awaitArm() {
    if (!m_arm)
        return;
    bool complete = false;
    m_board.awaitFresh(m_arm->mark, m_arm->addresses, m_arm->deadline, complete);
}

std::optional<QByteArray> ScpiSession::initiate(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // Arms the probes in the catalogue at this moment; one that a later scan adds is not part of
    // the arm. The command returns at once, and *OPC?, *WAI or FETCh? does the waiting.
    std::vector<int> addresses;
    for (const ScannedProbe& p : m_board.catalogue())
        addresses.push_back(p.address);
    arm(std::move(addresses));
    return {};
}

std::optional<QByteArray> ScpiSession::continuous(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray("1")) : std::nullopt;
    const std::optional<QByteArray> text = oneParameter(unit);
    if (!text)
        return {};
    // ON is accepted and changes nothing, as polling is continuous already. OFF is a valid value
    // that cannot be carried out, so it gets a settings conflict and not a data type error.
    const std::optional<bool> on = BooleanValue(*text);
    if (!on)
        raise(ScpiCode::DataTypeError, "ON or OFF");
    else if (!*on)
        raise(ScpiCode::SettingsConflict, "the console polls continuously");
    return {};
}

std::optional<QByteArray> ScpiSession::abort(const ScpiUnit& unit) {
    if (noParameters(unit)) {
        m_arm.reset();
        observeStatus(); // a *OPC that waited completes
    }
    return {};
}

std::optional<QByteArray> ScpiSession::triggerSource(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray("IMM")) : std::nullopt;
    // There is nothing to store: the one accepted value is the one in force. When the parameter is
    // missing, text is empty and oneParameter has raised the error, so no second one follows.
    if (const std::optional<QByteArray> text = oneParameter(unit);
        text && !MnemonicMatches(*text, "IMMediate"))
        raise(ScpiCode::IllegalParameterValue, "the trigger is IMMediate: every read is one");
    return {};
}

std::optional<QByteArray> ScpiSession::triggerTimeout(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(Seconds(m_readTimeout)) : std::nullopt;
    const std::optional<QByteArray> text = oneParameter(unit);
    if (!text)
        return {};
    // The text for both errors below, built from the limits themselves so that the message cannot
    // drift away from the check.
    const QByteArray range =
        "seconds from " + Seconds(kShortestReadTimeout) + " to " + Seconds(kLongestReadTimeout);
    // The words come before the number because the suffix handling further down would take them
    // for bad numbers.
    if (MnemonicMatches(*text, "MINimum")) {
        m_readTimeout = kShortestReadTimeout;
        return {};
    }
    if (MnemonicMatches(*text, "MAXimum")) {
        m_readTimeout = kLongestReadTimeout;
        return {};
    }
    if (MnemonicMatches(*text, "DEFault")) {
        m_readTimeout = kDefaultReadTimeout;
        return {};
    }
    // A number of seconds, or of milliseconds with the suffix MS ("2.5", "2.5 S", "2500MS").
    QByteArray number = text->toUpper();
    double scale = 1;
    // MS has to be tried before S, because it ends in S too: "2500MS" would otherwise lose one
    // letter and leave "2500M". Done this way it leaves 2500 with the scale 0.001, thus 2.5 s. The
    // text is in upper case by now, so "ms" works as well.
    if (number.endsWith("MS")) {
        number.chop(2);
        scale = 0.001;
    } else if (number.endsWith('S')) {
        number.chop(1);
    }
    // Trimmed because cutting the suffix off "2.5 S" leaves a space at the end.
    const std::optional<double> value = DecimalNumber(number.trimmed());
    if (!value) {
        raise(ScpiCode::DataTypeError, range);
        return {};
    }
    const auto limit = std::chrono::milliseconds(std::llround(*value * scale * 1000));
    // Tests the value before rounding, so one a fraction of a millisecond beyond a limit is
    // refused and not rounded back into the range.
    if (*value * scale * 1000 < kShortestReadTimeout.count() ||
        *value * scale * 1000 > kLongestReadTimeout.count()) {
        raise(ScpiCode::DataOutOfRange, range);
        return {};
    }
    // Holds from the next arm or program call on; an arm that is already running keeps its
    // deadline.
    m_readTimeout = limit;
    return {};
}

std::optional<QByteArray> ScpiSession::configure(const ScpiUnit& unit) {
    // The channel list of the set form is checked but not kept: a later FETCh? without a list
    // still means the whole catalogue. A faulty list raises its error and leaves the arm in place.
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray("\"EFI\"")) : std::nullopt;
    // The field is the one function; a configuration ends what was armed, as it does in a meter.
    if (channels(unit))
        m_arm.reset();
    return {};
}

std::optional<QByteArray> ScpiSession::unit(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    return QByteArray("V/M");
}

std::optional<QByteArray> ScpiSession::format(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray("ASC")) : std::nullopt;
    // Tested first, as the check below reads the first parameter. "ASC,8" is accepted, and the
    // length changes nothing in the replies.
    if (unit.parameters.empty()) {
        raise(ScpiCode::MissingParameter);
        return {};
    }
    // ASCii, with a length or without: readings are always written in full.
    if (unit.parameters.size() > 2 || !MnemonicMatches(unit.parameters[0], "ASCii") ||
        (unit.parameters.size() == 2 && !DecimalNumber(unit.parameters[1])))
        raise(ScpiCode::IllegalParameterValue, "the format is ASCii");
    return {};
}

// --- The readings ---------------------------------------------------------------------------

bool ScpiSession::armed(int address) const {
    return m_arm && std::ranges::count(m_arm->addresses, address) > 0;
}

std::vector<ProbeEntry> ScpiSession::armedEntries(std::span<const int> addresses, bool& complete) {
    // Waits only for addresses that are both asked for and armed. With 2, 3 and 5 armed, a query
    // for 3 and 7 waits for 3 and takes 7 as it stands.
    std::vector<int> waited;
    for (const int a : addresses)
        if (armed(a))
            waited.push_back(a);
    // Stays true when there is nothing to wait for, so a query without an arm is not taken for one
    // that timed out.
    complete = true;
    if (!waited.empty())
        m_board.awaitFresh(m_arm->mark, waited, m_arm->deadline, complete);
    // Read after the wait, so the entries include the reads that ended it. They come in the order
    // of `addresses`, which the callers index alongside.
    return m_board.entries(addresses);
}

// Writes one field for each address, a number or the not-a-number text, so a client can match
// fields to its list even when some probes failed. `entries` must be parallel to `addresses`.
// Errors are gathered over the loop and raised at most once for each kind, however many probes are
// affected.
QByteArray ScpiSession::readings(std::span<const int> addresses,
                                 const std::vector<ProbeEntry>& entries, bool complete,
                                 Reading reading) {
    QByteArray reply;
    std::vector<int> turned; // from good (or from unknown) since this client last asked
    std::vector<int> late;   // an arm waited for them in vain
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ProbeEntry& e = entries[i];
        const int a = addresses[i];
        const bool waited = armed(a);
        // An address outside the arm counts as fresh, which also keeps m_arm from being read when
        // there is none.
        const bool fresh = !waited || ReadingBoard::IsFresh(e, m_arm->mark);
        const bool good = fresh && StateOf(e) == ProbeState::Good;
        if (i)
            reply += ',';
        // Called only for a good entry, as it reads entry.read. The raw value is taken where the
        // read carries a calibration result; without one, the read's value is itself the
        // uncorrected one.
        const auto value = [&] {
            const Correction& c = e.read->correction;
            return reading == Reading::Raw && c.calibration != Calibration::None ? c.raw
                                                                                 : e.read->value;
        };
        reply += good ? ReadingNr3(value()) : QByteArray(kNotANumber);
        // What this client was last told about the address, or nothing if it has not asked yet.
        // The address is the index, so it has to lie within m_lastGood.
        std::optional<bool>& last = m_lastGood[static_cast<std::size_t>(a)];
        // A probe still unsettled when the wait ended is late and is reported at each such query.
        // Other bad readings are reported only on the change: good, bad, bad, good, bad raises
        // errors at the second and the fifth. An unknown past differs from false, so a first bad
        // answer is reported too.
        if (waited && !complete && !fresh && !ReadingBoard::IsSettled(e, m_arm->mark))
            late.push_back(a);
        else if (!good && last != false)
            turned.push_back(a);
        last = good;
    }
    if (!turned.empty())
        raise(ScpiCode::DataCorruptOrStale, "no good reading from " + AddressesText(turned));
    if (!late.empty())
        raise(ScpiCode::DataCorruptOrStale, "no fresh read of " + AddressesText(late) + " within " +
                                                Seconds(m_readTimeout) + " s");
    return reply;
}

std::optional<QByteArray> ScpiSession::fetch(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    bool complete = false;
    // Returns at once when none of the addresses is armed; after INITiate it waits for the armed
    // ones up to the arm's deadline.
    const std::vector<ProbeEntry> entries = armedEntries(*addresses, complete);
    return readings(*addresses, entries, complete);
}

std::optional<QByteArray> ScpiSession::read(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    // Arming here is the whole difference from FETCh?: reads from before the command no longer
    // count. It replaces what INITiate armed, and the new arm stays after the reply, so the next
    // FETCh? of these addresses uses the same mark.
    arm(*addresses);
    bool complete = false;
    const std::vector<ProbeEntry> entries = armedEntries(*addresses, complete);
    return readings(*addresses, entries, complete);
}

std::optional<QByteArray> ScpiSession::state(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    QList<QByteArray> words;
    // Takes the entries as they are, without waiting for an arm, so a client can look at the
    // states while a measurement is still running.
    for (const ProbeEntry& entry : m_board.entries(*addresses))
        words.append(StateWord(entry));
    return words.join(',');
}

std::optional<QByteArray> ScpiSession::age(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    // Read once for the whole reply, so the ages of several probes are measured from the same
    // moment and can be compared.
    const WallClock::TimePoint now = m_wallClock.now();
    QList<QByteArray> ages;
    for (const ProbeEntry& entry : m_board.entries(*addresses)) {
        ages.append(entry.read
                        ? SecondsNr2(std::chrono::duration<double>(now - entry.read->ended).count())
                        : QByteArray(kNotANumber));
    }
    return ages.join(',');
}

std::optional<QByteArray> ScpiSession::time(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    // A probe without a read gives an empty quoted string, which keeps the fields in step with the
    // addresses.
    QList<QByteArray> times;
    for (const ProbeEntry& entry : m_board.entries(*addresses))
        times.append(entry.read ? QuotedString(ReadTimeText(entry.read->ended))
                                : QByteArray("\"\""));
    return times.join(',');
}

std::optional<QByteArray> ScpiSession::sequence(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    // 0 stands for a probe that has no read. A client can tell by a changed number that a new read
    // has arrived.
    QList<QByteArray> numbers;
    for (const ProbeEntry& entry : m_board.entries(*addresses))
        numbers.append(QByteArray::number(entry.read ? qulonglong(entry.read->sequence) : 0));
    return numbers.join(',');
}

std::optional<QByteArray> ScpiSession::all(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    bool complete = false;
    const std::vector<ProbeEntry> entries = armedEntries(*addresses, complete);
    QList<QByteArray> groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // One entry, one read: the four fields cannot come from two.
        const ProbeEntry& entry = entries[i];
        const bool fresh = !armed((*addresses)[i]) || ReadingBoard::IsFresh(entry, m_arm->mark);
        const ProbeState state = StateOf(entry);
        // Only the value depends on freshness. An armed probe whose old read was good, with no
        // fresh one by the deadline, gives not-a-number next to the word GOOD and the old sequence
        // number and time. No error is raised here and m_lastGood is left alone, unlike in
        // readings().
        const bool good = fresh && state == ProbeState::Good;
        groups.append(
            (good ? ReadingNr3(entry.read->value) : QByteArray(kNotANumber)) + ',' +
            StateWord(entry) + ',' +
            QByteArray::number(entry.read ? qulonglong(entry.read->sequence) : 0) + ',' +
            (entry.read ? QuotedString(ReadTimeText(entry.read->left.wall)) : QByteArray("\"\"")));
    }
    return groups.join(',');
}

std::optional<QByteArray> ScpiSession::fetchRaw(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    bool complete = false;
    const std::vector<ProbeEntry> entries = armedEntries(*addresses, complete);
    // Shares m_lastGood with FETCh?, so a probe's loss that one of them has reported is not
    // reported again by the other.
    return readings(*addresses, entries, complete, Reading::Raw);
}

std::optional<QByteArray> ScpiSession::fetchCorrection(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    // The factor of the latest read; none (no table, uncal, no good read): FETC:STAT? says why.
    QList<QByteArray> factors;
    // Does not wait for an arm. The state is tested first because the second condition reads
    // entry.read.
    for (const ProbeEntry& entry : m_board.entries(*addresses))
        factors.append(StateOf(entry) == ProbeState::Good &&
                               entry.read->correction.calibration == Calibration::Applied
                           ? ReadingNr3(entry.read->correction.factorDb)
                           : QByteArray(kNotANumber));
    return factors.join(',');
}

// --- The test context -----------------------------------------------------------------------

TestContext::State ScpiSession::contextState() const {
    // Queries need no right, so they get here without a context too and are then answered from a
    // default State.
    return m_rights.context ? m_rights.context->state() : TestContext::State{};
}

// The error a context value's trouble is, in SCPI's words.
ScpiCode ScpiSession::troubleCode(ValueTrouble trouble) {
    // Called when a parser gave no value. The trouble is mapped to a code so that the client can
    // tell a wrong unit from a number out of range.
    switch (trouble) {
    case ValueTrouble::None:
        break;
    case ValueTrouble::NotANumber:
        return ScpiCode::DataTypeError;
    case ValueTrouble::BadUnit:
        return ScpiCode::InvalidSuffix;
    case ValueTrouble::OutOfRange:
        return ScpiCode::DataOutOfRange;
    }
    return ScpiCode::NoError;
}

std::optional<QByteArray> ScpiSession::frequency(const ScpiUnit& unit) {
    if (unit.query) {
        if (!noParameters(unit))
            return {};
        const std::optional<double> hz = contextState().frequencyHz;
        return hz ? NumberNr3(*hz) : QByteArray(kNotANumber);
    }
    const std::optional<QByteArray> text = oneParameter(unit);
    if (!text)
        return {};
    const ContextValue hz = ParseFrequency(QString::fromLatin1(*text));
    if (!hz.value) {
        raise(troubleCode(hz.trouble), "a frequency above 0 Hz up to 1 THz, HZ, KHZ, MHZ or GHZ");
        return {};
    }
    // The pointer needs no test: run refuses the set form unless the client has the control right
    // and a context is there. The value is stored only after it has parsed, so a faulty one leaves
    // the old frequency.
    m_rights.context->setFrequency(*hz.value);
    return {};
}

std::optional<QByteArray> ScpiSession::polarisation(const ScpiUnit& unit) {
    if (unit.query) {
        if (!noParameters(unit))
            return {};
        switch (contextState().polarisation) {
        case Polarisation::Horizontal:
            return QByteArray("HOR");
        case Polarisation::Vertical:
            return QByteArray("VERT");
        case Polarisation::NotSet:
            break;
        }
        return QByteArray("NONE");
    }
    // The words are matched in their short or long form. NONE is a setting like the others and
    // takes the polarisation back to not set.
    const std::optional<QByteArray> text = oneParameter(unit);
    if (!text)
        return {};
    if (MnemonicMatches(*text, "HORizontal"))
        m_rights.context->setPolarisation(Polarisation::Horizontal);
    else if (MnemonicMatches(*text, "VERTical"))
        m_rights.context->setPolarisation(Polarisation::Vertical);
    else if (MnemonicMatches(*text, "NONE"))
        m_rights.context->setPolarisation(Polarisation::NotSet);
    else
        raise(ScpiCode::IllegalParameterValue, "HORizontal, VERTical or NONE");
    return {};
}

std::optional<QByteArray> ScpiSession::point(const ScpiUnit& unit) {
    if (unit.query) {
        const std::optional<std::vector<int>> addresses = channels(unit);
        if (!addresses)
            return {};
        // One state for the whole reply, taken before the loop, so the labels cannot come from two
        // different moments.
        const TestContext::State state = contextState();
        QList<QByteArray> labels;
        // An address beyond the context's table is answered with an empty label, which guards the
        // index and keeps one field for each address.
        for (const int a : *addresses)
            labels.append(QuotedString(
                a < TestContext::kAddresses ? PointText(state.points[std::size_t(a)]) : QString()));
        return labels.join(',');
    }
    if (unit.parameters.empty()) {
        raise(ScpiCode::MissingParameter, "a label such as \"A1\"");
        return {};
    }
    if (unit.parameters.size() > 2) {
        raise(ScpiCode::ParameterNotAllowed);
        return {};
    }
    const std::optional<QByteArray> label = StringValue(unit.parameters[0]);
    if (!label) {
        raise(ScpiCode::DataTypeError, "a label in quotes such as \"A1\"");
        return {};
    }
    // The label is checked before the channel list is looked at, and the context is changed only
    // when both are good, so a faulty command sets no point at all.
    if (const QString why = PointLabelTrouble(QString::fromLatin1(*label)); !why.isEmpty()) {
        raise(ScpiCode::DataOutOfRange, why.toLatin1());
        return {};
    }
    if (unit.parameters.size() == 1) {
        m_rights.context->setPoint(PointLabelOf(QString::fromLatin1(*label)));
        return {};
    }
    auto parsed = ParseChannelList(unit.parameters[1]);
    if (const ScpiError* error = std::get_if<ScpiError>(&parsed)) {
        raise(*error);
        return {};
    }
    // With a list, the label is set for the named addresses; the call above passes a label alone
    // and leaves its reach to the context.
    m_rights.context->setPoint(PointLabelOf(QString::fromLatin1(*label)),
                               std::get<std::vector<int>>(parsed));
    return {};
}

std::optional<QByteArray> ScpiSession::forwardPower(const ScpiUnit& unit) {
    if (unit.query) {
        if (!noParameters(unit))
            return {};
        const ForwardPower forward = contextState().forward;
        // The number is meaningful for a measured power only, so the other kinds answer with a
        // word and the stored dbm is not shown.
        switch (forward.kind) {
        case ForwardPower::Kind::Measured:
            return NumberNr3(forward.dbm);
        case ForwardPower::Kind::Saturated:
            return QByteArray("SAT");
        case ForwardPower::Kind::NotSet:
            break;
        }
        return QByteArray("NONE");
    }
    const std::optional<QByteArray> text = oneParameter(unit);
    if (!text)
        return {};
    // SAT and NONE are tried before the number, since ParseForwardDbm is there for values with a
    // unit and its error would hide that these words are allowed.
    if (MnemonicMatches(*text, "SATurated")) {
        m_rights.context->setForwardPower({ForwardPower::Kind::Saturated, 0});
        return {};
    }
    if (MnemonicMatches(*text, "NONE")) {
        m_rights.context->setForwardPower({});
        return {};
    }
    const ContextValue dbm = ParseForwardDbm(QString::fromLatin1(*text));
    if (!dbm.value) {
        raise(troubleCode(dbm.trouble), "a power from -200 to 200 DBM, SAT or NONE");
        return {};
    }
    m_rights.context->setForwardPower({ForwardPower::Kind::Measured, *dbm.value});
    return {};
}

std::optional<QByteArray> ScpiSession::clearContext(const ScpiUnit& unit) {
    if (noParameters(unit))
        m_rights.context->clear();
    return {};
}

// --- ROUTe ----------------------------------------------------------------------------------

std::optional<QByteArray> ScpiSession::catalogue(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // Two fields for each probe, joined into one flat list, so three probes give six fields. The
    // address is not padded here, unlike in the error texts.
    QList<QByteArray> entries;
    for (const ScannedProbe& p : m_board.catalogue())
        entries.append(QByteArray::number(p.address) + ',' + QuotedString(p.identity));
    return entries.join(',');
}

std::optional<QByteArray> ScpiSession::route(const ScpiUnit& unit, bool on) {
    // A setting must name its probes: an omitted list would otherwise switch the whole catalogue
    // by accident. The query may leave it out.
    const std::optional<std::vector<int>> addresses = channels(unit, !unit.query);
    if (!addresses)
        return {};
    const std::vector<ProbeEntry> entries = m_board.entries(*addresses);
    if (unit.query) {
        QList<QByteArray> answers;
        for (const ProbeEntry& entry : entries) {
            // A probe counts as polled only when it is listed and no scan is running. The reply
            // tells whether that agrees with `on`: for a polled probe it is 1 when `on` is true
            // and 0 when it is false.
            const bool polled = !entry.scanning && entry.listed && entry.polled;
            answers.append(polled == on ? "1" : "0");
        }
        return answers.join(',');
    }
    // A scan empties the list; its own guard answers then (the program's meter switch).
    std::vector<int> unlisted;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].scanning && !entries[i].listed)
            unlisted.push_back((*addresses)[i]);
    if (!unlisted.empty()) {
        // One unknown address refuses the whole command before the program is asked, so the known
        // ones are not switched either.
        raise(ScpiCode::DataOutOfRange,
              AddressesText(unlisted) + " not among the probes of the last scan");
        return {};
    }
    // The call may last as long as the client's read timeout. The board was looked at a moment
    // earlier, so the program can still find a scan running or a probe gone, and those outcomes
    // are reported as well.
    switch (m_rights.program->route(*addresses, on, callLimit())) {
    case RouteOutcome::Switched:
        break;
    case RouteOutcome::ScanRunning:
        raise(ScpiCode::SettingsConflict, "a scan is running; nothing was switched");
        break;
    case RouteOutcome::NotListed:
        raise(ScpiCode::DataOutOfRange, "not among the probes of the last scan");
        break;
    case RouteOutcome::NoAnswer:
        raise(ScpiCode::ExecutionError, "the console did not take the switch within " +
                                            Seconds(m_readTimeout) + " s; nothing was switched");
        break;
    }
    return {};
}

// Its rows are open to everyone in the table, so that run lets them through and each client gets
// this reason, not the one about a missing control right. The parameters are not looked at.
std::optional<QByteArray> ScpiSession::protectedSetting(const ScpiUnit&) {
    raise(ScpiCode::CommandProtected, "not offered over the network");
    return {};
}

} // namespace probe
