#include "instrument/ScpiSession.h"

#include "instrument/ScpiReplyText.h"
#include "readings/ReadingFields.h"

#include <charconv>
#include <cmath>

namespace probe {

namespace {

// A header pattern's node: its long form, the short form being its capitals ("FETCh", "FETC").
struct PatternNode {
    QByteArrayView longForm;
    bool optional = false;
};

// "SYSTem:ERRor[:NEXT]" as its nodes.
std::vector<PatternNode> PatternNodes(QByteArrayView pattern) {
    std::vector<PatternNode> nodes;
    qsizetype at = 0;
    while (at < pattern.size()) {
        const bool optional = pattern[at] == '[';
        if (optional)
            ++at;
        if (pattern[at] == ':')
            ++at;
        qsizetype end = at;
        while (end < pattern.size() && pattern[end] != ':' && pattern[end] != '[' &&
               pattern[end] != ']')
            ++end;
        nodes.push_back({pattern.sliced(at, end - at), optional});
        at = end;
        if (at < pattern.size() && pattern[at] == ']')
            ++at;
    }
    return nodes;
}

// A node as sent (upper-cased) names a pattern node in its short or its long form, nothing in
// between.
bool NodeMatches(const QByteArray& sent, QByteArrayView longForm) {
    QByteArray shortForm;
    for (const char c : longForm)
        if (!(c >= 'a' && c <= 'z'))
            shortForm += c;
    return sent == shortForm || sent == longForm.toByteArray().toUpper();
}

bool PathMatches(const std::vector<QByteArray>& path, std::size_t i,
                 const std::vector<PatternNode>& nodes, std::size_t j) {
    if (j == nodes.size())
        return i == path.size();
    if (nodes[j].optional && PathMatches(path, i, nodes, j + 1))
        return true;
    return i < path.size() && NodeMatches(path[i], nodes[j].longForm) &&
           PathMatches(path, i + 1, nodes, j + 1);
}

QByteArray AddressText(int address) {
    return QByteArray::number(address).rightJustified(2, '0');
}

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

QByteArray StateWord(const std::optional<LevelRead>& read) {
    if (!read)
        return "NONE";
    switch (read->status) {
    case ReadStatus::Good:
        return read->correction.calibration == Calibration::Uncal ? "UNCAL" : "GOOD";
    case ReadStatus::Failed:
        return "FAILED";
    case ReadStatus::Off:
        return "OFF";
    }
    return "NONE";
}

constexpr int kOperationComplete = 1;   // event status bit 0
constexpr int kErrorQueueNotEmpty = 4;  // status byte bit 2
constexpr int kEventStatusSummary = 32; // status byte bit 5
constexpr int kRequestService = 64;     // status byte bit 6
constexpr int kLargestMask = 255;

} // namespace

struct ScpiSession::Command {
    enum class Form { Query, Set, Both };
    QByteArrayView pattern;
    Form form;
    std::optional<QByteArray> (ScpiSession::*handler)(const ScpiUnit&);
};

const ScpiSession::Command* ScpiSession::find(const ScpiUnit& unit) {
    using Form = Command::Form;
    static const Command kCommands[] = {
        {"*IDN", Form::Query, &ScpiSession::identify},
        {"*RST", Form::Set, &ScpiSession::reset},
        {"*CLS", Form::Set, &ScpiSession::clearStatus},
        {"*OPC", Form::Both, &ScpiSession::operationComplete},
        {"*ESR", Form::Query, &ScpiSession::eventStatus},
        {"*ESE", Form::Both, &ScpiSession::eventStatusEnable},
        {"*STB", Form::Query, &ScpiSession::statusByte},
        {"*SRE", Form::Both, &ScpiSession::serviceRequestEnable},
        {"*WAI", Form::Set, &ScpiSession::wait},
        {"*TST", Form::Query, &ScpiSession::selfTest},
        {"SYSTem:ERRor[:NEXT]", Form::Query, &ScpiSession::nextError},
        {"SYSTem:ERRor:COUNt", Form::Query, &ScpiSession::errorCountReply},
        {"SYSTem:VERSion", Form::Query, &ScpiSession::version},
        {"FETCh[:EFIeld]", Form::Query, &ScpiSession::fetch},
        {"FETCh:RAW", Form::Query, &ScpiSession::fetchRaw},
        {"FETCh:CORRection", Form::Query, &ScpiSession::fetchCorrection},
        {"FETCh:STATe", Form::Query, &ScpiSession::state},
        {"FETCh:AGE", Form::Query, &ScpiSession::age},
        {"FETCh:TIME", Form::Query, &ScpiSession::time},
        {"READ[:EFIeld]", Form::Query, &ScpiSession::read},
        {"MEASure[:EFIeld]", Form::Query, &ScpiSession::read},
        {"ROUTe:CATalog", Form::Query, &ScpiSession::catalogue},
        // What would change the bus, the window or the settings: known, and refused.
        {"ROUTe:CLOSe", Form::Set, &ScpiSession::protectedSetting},
        {"ROUTe:OPEN", Form::Set, &ScpiSession::protectedSetting},
        {"ROUTe:SCAN", Form::Set, &ScpiSession::protectedSetting},
        {"INITiate[:IMMediate]", Form::Set, &ScpiSession::protectedSetting},
        {"ABORt", Form::Set, &ScpiSession::protectedSetting},
        {"CONFigure[:EFIeld]", Form::Set, &ScpiSession::protectedSetting},
        {"SYSTem:DATE", Form::Set, &ScpiSession::protectedSetting},
        {"SYSTem:TIME", Form::Set, &ScpiSession::protectedSetting},
    };
    static const std::vector<std::vector<PatternNode>> kPatterns = [] {
        std::vector<std::vector<PatternNode>> patterns;
        for (const Command& c : kCommands)
            patterns.push_back(PatternNodes(c.pattern));
        return patterns;
    }();
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const Command& c = kCommands[i];
        if (c.form != Form::Both && (c.form == Form::Query) != unit.query)
            continue;
        if (unit.common ? unit.path.size() == 1 && unit.path[0] == c.pattern
                        : !c.pattern.startsWith('*') && PathMatches(unit.path, 0, kPatterns[i], 0))
            return &c;
    }
    return nullptr;
}

QByteArray ScpiSession::execute(QByteArrayView message) {
    m_abandon = false;
    QList<QByteArray> replies;
    ScpiMessageReader reader(message);
    while (!m_abandon) {
        const ScpiStep step = reader.next();
        if (step.error) {
            raise(*step.error);
            break;
        }
        if (!step.unit)
            break;
        run(*step.unit, replies);
    }
    if (replies.isEmpty())
        return {};
    return replies.join(';') + '\n';
}

void ScpiSession::run(const ScpiUnit& unit, QList<QByteArray>& replies) {
    const Command* command = find(unit);
    if (!command) {
        raise(ScpiCode::UndefinedHeader);
        return;
    }
    std::optional<QByteArray> reply = (this->*command->handler)(unit);
    if (unit.query && reply)
        replies.append(std::move(*reply));
}

void ScpiSession::raise(const ScpiError& error) {
    m_errors.push(error);
    m_eventStatus |= EventStatusBit(error.code);
    if (IsCommandError(error.code))
        m_abandon = true;
}

bool ScpiSession::noParameters(const ScpiUnit& unit) {
    if (unit.parameters.empty())
        return true;
    raise(ScpiCode::ParameterNotAllowed);
    return false;
}

std::optional<std::vector<int>> ScpiSession::channels(const ScpiUnit& unit) {
    if (unit.parameters.size() > 1) {
        raise(ScpiCode::ParameterNotAllowed);
        return {};
    }
    if (unit.parameters.empty()) {
        std::vector<int> addresses;
        for (const ScannedProbe& p : m_board.catalogue())
            addresses.push_back(p.address);
        return addresses;
    }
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

std::optional<int> ScpiSession::mask(const ScpiUnit& unit) {
    if (unit.parameters.empty()) {
        raise(ScpiCode::MissingParameter);
        return {};
    }
    if (unit.parameters.size() > 1) {
        raise(ScpiCode::ParameterNotAllowed);
        return {};
    }
    QByteArrayView text = unit.parameters[0];
    if (text.startsWith('+'))
        text = text.sliced(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.isEmpty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        raise(ScpiCode::DataTypeError, "a number from 0 to 255");
        return {};
    }
    const double rounded = std::nearbyint(value);
    if (rounded < 0 || rounded > kLargestMask) {
        raise(ScpiCode::DataOutOfRange, "a number from 0 to 255");
        return {};
    }
    return static_cast<int>(rounded);
}

std::optional<QByteArray> ScpiSession::identify(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    return IdentityField(m_identity.maker) + ',' + IdentityField(m_identity.model) + ',' +
           IdentityField(m_identity.serial) + ',' + IdentityField(m_identity.version);
}

std::optional<QByteArray> ScpiSession::reset(const ScpiUnit& unit) {
    // Nothing to reset: the instrument has no settings, and the bus is not its to touch.
    noParameters(unit);
    return {};
}

std::optional<QByteArray> ScpiSession::clearStatus(const ScpiUnit& unit) {
    if (noParameters(unit)) {
        m_errors.clear();
        m_eventStatus = 0;
    }
    return {};
}

std::optional<QByteArray> ScpiSession::operationComplete(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    // Every command has completed by the time the next one is read.
    if (unit.query)
        return QByteArray("1");
    m_eventStatus |= kOperationComplete;
    return {};
}

std::optional<QByteArray> ScpiSession::eventStatus(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    const int status = m_eventStatus;
    m_eventStatus = 0;
    return QByteArray::number(status);
}

std::optional<QByteArray> ScpiSession::eventStatusEnable(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray::number(m_eventStatusEnable))
                                  : std::nullopt;
    if (const std::optional<int> value = mask(unit))
        m_eventStatusEnable = *value;
    return {};
}

std::optional<QByteArray> ScpiSession::statusByte(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    int status = 0;
    if (m_errors.size() > 0)
        status |= kErrorQueueNotEmpty;
    if (m_eventStatus & m_eventStatusEnable)
        status |= kEventStatusSummary;
    if (status & m_serviceRequestEnable)
        status |= kRequestService;
    return QByteArray::number(status);
}

std::optional<QByteArray> ScpiSession::serviceRequestEnable(const ScpiUnit& unit) {
    if (unit.query)
        return noParameters(unit) ? std::optional(QByteArray::number(m_serviceRequestEnable))
                                  : std::nullopt;
    // Bit 6 summarises the others; it cannot be enabled.
    if (const std::optional<int> value = mask(unit))
        m_serviceRequestEnable = *value & ~kRequestService;
    return {};
}

std::optional<QByteArray> ScpiSession::wait(const ScpiUnit& unit) {
    noParameters(unit);
    return {};
}

std::optional<QByteArray> ScpiSession::selfTest(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    return QByteArray("0");
}

std::optional<QByteArray> ScpiSession::nextError(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    return ScpiErrorReply(m_errors.take());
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

QByteArray ScpiSession::readings(std::span<const int> addresses,
                                 const std::vector<std::optional<LevelRead>>& reads, bool waited,
                                 float (*value)(const LevelRead&)) {
    QByteArray reply;
    std::vector<int> missing;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (i)
            reply += ',';
        if (reads[i] && reads[i]->status == ReadStatus::Good) {
            reply += ReadingNr3(value(*reads[i]));
        } else {
            reply += kNotANumber;
            missing.push_back(addresses[i]);
        }
    }
    if (!missing.empty())
        raise(ScpiCode::DataCorruptOrStale,
              (waited ? "no new good reading from " : "no good reading from ") +
                  AddressesText(missing));
    return reply;
}

std::optional<QByteArray> ScpiSession::fetch(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    return readings(*addresses, m_board.latest(*addresses), false);
}

std::optional<QByteArray> ScpiSession::fetchRaw(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    return readings(*addresses, m_board.latest(*addresses), false, [](const LevelRead& read) {
        return read.correction.calibration == Calibration::None ? read.value : read.correction.raw;
    });
}

std::optional<QByteArray> ScpiSession::fetchCorrection(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    QList<QByteArray> factors;
    for (const std::optional<LevelRead>& read : m_board.latest(*addresses))
        factors.append(read && read->status == ReadStatus::Good &&
                               read->correction.calibration == Calibration::Applied
                           ? ReadingNr3(read->correction.factorDb)
                           : QByteArray(kNotANumber));
    return factors.join(',');
}

std::optional<QByteArray> ScpiSession::read(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    return readings(*addresses, m_board.next(*addresses), true);
}

std::optional<QByteArray> ScpiSession::state(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    QList<QByteArray> words;
    for (const std::optional<LevelRead>& read : m_board.latest(*addresses))
        words.append(StateWord(read));
    return words.join(',');
}

std::optional<QByteArray> ScpiSession::age(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    const WallClock::TimePoint now = m_wallClock.now();
    QList<QByteArray> ages;
    for (const std::optional<LevelRead>& read : m_board.latest(*addresses)) {
        ages.append(read ? SecondsNr2(std::chrono::duration<double>(now - read->ended).count())
                         : QByteArray(kNotANumber));
    }
    return ages.join(',');
}

std::optional<QByteArray> ScpiSession::time(const ScpiUnit& unit) {
    const std::optional<std::vector<int>> addresses = channels(unit);
    if (!addresses)
        return {};
    QList<QByteArray> times;
    for (const std::optional<LevelRead>& read : m_board.latest(*addresses))
        times.append(read ? QuotedString(ReadTimeText(read->ended)) : QByteArray("\"\""));
    return times.join(',');
}

std::optional<QByteArray> ScpiSession::catalogue(const ScpiUnit& unit) {
    if (!noParameters(unit))
        return {};
    QList<QByteArray> entries;
    for (const ScannedProbe& p : m_board.catalogue())
        entries.append(QByteArray::number(p.address) + ',' + QuotedString(p.identity));
    return entries.join(',');
}

std::optional<QByteArray> ScpiSession::protectedSetting(const ScpiUnit&) {
    raise(ScpiCode::CommandProtected, "the instrument is read-only");
    return {};
}

} // namespace probe
