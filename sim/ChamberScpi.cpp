/*
 * Turns one line of SCPI text into calls on the shared Chamber and one line of replies. handleLine
 * cuts the line into commands; handleCommand looks a header up in the command table, checks the
 * number of parameters, then parses them and calls the chamber. The parsing helpers throw a
 * Refusal for input they cannot take, which ends as an entry in the session's error queue, stops
 * the rest of the line and is read back with SYSTem:ERRor?. Parameters are parsed in full before
 * the chamber is changed, so a refused command leaves it as it was.
 */
#include "sim/ChamberScpi.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace probesim {

namespace {

// SCPI's error numbers that the chamber gives.
constexpr int kSyntaxError = -102;
constexpr int kDataTypeError = -104;
constexpr int kParameterNotAllowed = -108;
constexpr int kMissingParameter = -109;
constexpr int kUndefinedHeader = -113;
constexpr int kInvalidSuffix = -131;
constexpr int kDataOutOfRange = -222;
constexpr int kIllegalParameterValue = -224;
constexpr int kQueueOverflow = -350;

std::string_view errorText(int code) {
    switch (code) {
    case kSyntaxError:
        return "Syntax error";
    case kDataTypeError:
        return "Data type error";
    case kParameterNotAllowed:
        return "Parameter not allowed";
    case kMissingParameter:
        return "Missing parameter";
    case kUndefinedHeader:
        return "Undefined header";
    case kInvalidSuffix:
        return "Invalid suffix";
    case kDataOutOfRange:
        return "Data out of range";
    case kIllegalParameterValue:
        return "Illegal parameter value";
    case kQueueOverflow:
        return "Queue overflow";
    }
    return "Error";
}

// What a command cannot do, thrown from the parameters' parsing to the command's handling.
struct Refusal {
    int code;
    std::string detail;
};

std::string upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Splits at `separator` outside quotes and parentheses. An open quote is a syntax error.
std::vector<std::string_view> splitOutside(std::string_view text, char separator) {
    // The parts are views into the text and keep their blanks. Split at a comma, A1,(@1,2) gives
    // A1 and (@1,2): the second comma is met at depth 1 and stays in its part.
    std::vector<std::string_view> parts;
    char quote = 0;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A stray closing parenthesis leaves the depth at 0; below 0, a later separator would
            // not count as outside.
            depth = std::max(0, depth - 1);
        } else if (c == separator && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quote)
        throw Refusal{kSyntaxError, "a quote is not closed"};
    // The last part has no separator after it. Empty text therefore gives one empty part, not
    // none, which callers have to allow for.
    parts.push_back(text.substr(start));
    return parts;
}

// A header pattern's node: "FREQuency" is FREQ or FREQUENCY in any case; optional in brackets.
struct Node {
    std::string longForm;
    std::string shortForm;
    bool optional;
};

// Cuts a pattern into nodes from the left. SYSTem:ERRor[:NEXT] gives SYSTEM or SYST, ERROR or ERR,
// and an optional NEXT whose two forms are equal because it is all capitals.
std::vector<Node> patternNodes(std::string_view pattern) {
    std::vector<Node> nodes;
    while (!pattern.empty()) {
        const bool optional = pattern.front() == '[';
        // The search starts at 1 because the rest of the pattern may begin with the colon before
        // the next node, which would otherwise end that node at once. The colons are trimmed off
        // below.
        std::size_t end = optional ? pattern.find(']') : pattern.find_first_of(":[", 1);
        if (end == std::string_view::npos)
            end = pattern.size();
        std::string_view name = pattern.substr(optional ? 1 : 0, end - (optional ? 1 : 0));
        pattern.remove_prefix(std::min(pattern.size(), end + (optional ? 1 : 0)));
        while (!name.empty() && name.front() == ':')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ':')
            name.remove_suffix(1);
        if (name.empty())
            continue;
        std::string shortForm;
        for (const char c : name)
            if (std::isupper(static_cast<unsigned char>(c)))
                shortForm += c;
        nodes.push_back({upper(name), shortForm, optional});
    }
    return nodes;
}

// Matches the nodes from n against the words from w; both must run out together. An optional node
// is first tried as left out, then as present. POW:AMPL skips SOURce, takes POWer, and skips LEVel
// and IMMediate; leaving out AMPLitude as well would leave a word over, so that branch fails and
// the word is matched to it.
bool nodesMatch(const std::vector<Node>& nodes, std::size_t n,
                const std::vector<std::string>& words, std::size_t w) {
    if (n == nodes.size())
        return w == words.size();
    if (nodes[n].optional && nodesMatch(nodes, n + 1, words, w))
        return true;
    return w < words.size() && (words[w] == nodes[n].shortForm || words[w] == nodes[n].longForm) &&
           nodesMatch(nodes, n + 1, words, w + 1);
}

enum class Id {
    Identify,
    Reset,
    Clear,
    OperationComplete,
    Wait,
    Error,
    Frequency,
    Level,
    Output,
    Measure,
    Limit,
    Gain,
    Polarisation,
    Point,
    Catalogue,
};

// How many parameters a form takes; a form that does not exist takes none and is refused.
struct Arity {
    bool exists;
    std::size_t least;
    std::size_t most;
};
constexpr Arity kNone{false, 0, 0};
constexpr Arity kBare{true, 0, 0};
constexpr Arity kOne{true, 1, 1};

struct Entry {
    std::string_view pattern;
    Id id;
    Arity sets;
    Arity asks;
};

// findEntry takes the first row that matches. Patterns with a star are compared whole with the
// header in capitals, so they must be in capitals; in the others the capitals are the short form.
constexpr Entry kCommands[] = {
    {"*IDN", Id::Identify, kNone, kBare},
    {"*RST", Id::Reset, kBare, kNone},
    {"*CLS", Id::Clear, kBare, kNone},
    {"*OPC", Id::OperationComplete, kBare, kBare},
    {"*WAI", Id::Wait, kBare, kNone},
    {"SYSTem:ERRor[:NEXT]", Id::Error, kNone, kBare},
    {"[SOURce:]FREQuency[:CW]", Id::Frequency, kOne, kBare},
    {"[SOURce:]POWer[:LEVel][:IMMediate][:AMPLitude]", Id::Level, kOne, kBare},
    {"OUTPut[:STATe]", Id::Output, kOne, kBare},
    {"MEASure[:SCALar]:POWer[:FORWard]", Id::Measure, kNone, kBare},
    {"AMPLifier:LIMit", Id::Limit, kNone, kBare},
    {"AMPLifier:GAIN", Id::Gain, kNone, kBare},
    {"ANTenna:POLarization", Id::Polarisation, kOne, kBare},
    {"PROBe:POINt", Id::Point, {true, 1, 2}, {true, 0, 1}}, // the point, then a channel list
    {"PROBe:CATalog", Id::Catalogue, kNone, kBare},
};

const Entry* findEntry(std::string_view header) {
    const std::string h = upper(header);
    if (h.starts_with('*')) {
        for (const Entry& e : kCommands)
            if (e.pattern == h)
                return &e;
        return nullptr;
    }
    std::vector<std::string> words;
    for (const std::string_view w : splitOutside(h, ':'))
        words.emplace_back(w);
    if (!words.empty() && words.front().empty())
        words.erase(words.begin()); // ":FREQ" is FREQ from the root
    for (const Entry& e : kCommands)
        if (!e.pattern.starts_with('*') && nodesMatch(patternNodes(e.pattern), 0, words, 0))
            return &e;
    return nullptr;
}

struct Unit {
    std::string_view suffix;
    double factor;
};
constexpr Unit kFrequencyUnits[] = {{"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
constexpr Unit kLevelUnits[] = {{"DBM", 1}};

// Reads a number and an optional unit, and returns the value in the base unit. 80 MHz parses as
// 80, leaves MHZ, and gives 80 * 1e6 = 80000000. A number without a unit is already in hertz or
// dBm. The limits are in the base unit too, both ends allowed.
template <std::size_t N>
double numberIn(std::string_view text, const Unit (&units)[N], double lowest, double highest) {
    text = withoutBlanks(text);
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that is not part of the number, so ptr marks where
    // the unit begins. It also reads inf and nan, which isfinite turns away; nan would pass the
    // range check below, where both comparisons are false for it.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr == text.data() || !std::isfinite(value))
        throw Refusal{kDataTypeError, "a number, got " + std::string(text)};
    const std::string suffix = upper(withoutBlanks(std::string_view(ptr, end - ptr)));
    if (!suffix.empty()) {
        const auto unit = std::find_if(std::begin(units), std::end(units),
                                       [&](const Unit& u) { return u.suffix == suffix; });
        if (unit == std::end(units))
            throw Refusal{kInvalidSuffix, suffix};
        value *= unit->factor;
    }
    if (value < lowest || value > highest)
        throw Refusal{kDataOutOfRange, std::string(text)};
    return value;
}

bool booleanOf(std::string_view text) {
    const std::string word = upper(withoutBlanks(text));
    if (word == "ON" || word == "1")
        return true;
    if (word == "OFF" || word == "0")
        return false;
    throw Refusal{kIllegalParameterValue, "ON or OFF, got " + word};
}

Polarisation polarisationOf(std::string_view text) {
    const std::string word = upper(withoutBlanks(text));
    if (word == "HOR" || word == "HORIZONTAL")
        return Polarisation::Horizontal;
    if (word == "VERT" || word == "VERTICAL")
        return Polarisation::Vertical;
    throw Refusal{kIllegalParameterValue, "HORizontal or VERTical, got " + word};
}

int pointOf(std::string_view text) {
    text = withoutBlanks(text);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    const std::optional<int> point = pointFromName(text);
    if (!point)
        throw Refusal{kIllegalParameterValue, "a point from A1 to D4, got " + std::string(text)};
    return *point;
}

int channelAddress(std::string_view text) {
    text = withoutBlanks(text);
    int address = -1;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), address);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || address < 0 ||
        address > 99)
        throw Refusal{kIllegalParameterValue, "an address from 00 to 99, got " + std::string(text)};
    return address;
}

// "(@1,3:5)": 1, 3, 4, 5, each a probe of the chamber.
std::vector<int> channelList(std::string_view text, const Chamber& chamber) {
    text = withoutBlanks(text);
    if (!text.starts_with("(@") || !text.ends_with(')'))
        throw Refusal{kDataTypeError, "a channel list such as (@1,2), got " + std::string(text)};
    std::vector<int> list;
    // The opening "(@" and the closing parenthesis are three characters: (@1,3:5) has 8, so the 5
    // from index 2 are taken, 1,3:5. An empty list (@) gives one empty item, which channelAddress
    // refuses.
    for (const std::string_view item : splitOutside(text.substr(2, text.size() - 3), ',')) {
        const auto colon = item.find(':');
        const int first = channelAddress(item.substr(0, colon));
        const int last =
            colon == std::string_view::npos ? first : channelAddress(item.substr(colon + 1));
        for (int a = first; a <= last; ++a) {
            // With probes at 1 and 2 only, 1:3 is refused when the loop reaches 3. A list that is
            // returned holds only addresses with a probe, which is why handleCommand can
            // dereference pointOf for them.
            if (!chamber.pointOf(a))
                throw Refusal{kDataOutOfRange, "no probe of the chamber at " + twoDigits(a)};
            list.push_back(a);
        }
    }
    return list;
}

std::string printed(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

ChamberScpi::ChamberScpi(Chamber& chamber, std::string identity)
    : m_chamber(chamber), m_identity(std::move(identity)) {}

std::string ChamberScpi::handleLine(std::string_view line) {
    std::vector<std::string> replies;
    try {
        // The whole line is split before its first command runs, so a quote left open refuses all
        // of it. With *IDN?;BAD;*OPC? the identity is still returned, BAD queues -113 and *OPC? is
        // not run.
        for (const std::string_view command : splitOutside(line, ';'))
            if (!withoutBlanks(command).empty() && !handleCommand(withoutBlanks(command), replies))
                break; // as instruments do, the rest of the line is not run
    } catch (const Refusal& r) {
        pushError(r.code, errorText(r.code), r.detail);
    }
    std::string reply;
    for (const std::string& r : replies)
        reply += (reply.empty() ? "" : ";") + r;
    return reply;
}

bool ChamberScpi::handleCommand(std::string_view command, std::vector<std::string>& replies) {
    const auto space = command.find_first_of(" \t");
    std::string_view header = command.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : withoutBlanks(command.substr(space));
    // The question mark must end the header, before the first blank: FREQ? is a query, while FREQ
    // ? is a setting with a bad number.
    const bool asking = header.ends_with('?');
    if (asking)
        header.remove_suffix(1);
    const Entry* entry = findEntry(header);
    // An unknown header and a form the command lacks, such as *RST?, both end in -113. Past the
    // check below, entry is not null.
    const Arity arity = !entry ? kNone : asking ? entry->asks : entry->sets;
    if (!arity.exists) {
        pushError(kUndefinedHeader, errorText(kUndefinedHeader), command);
        return false;
    }
    try {
        // splitOutside would make one empty parameter of empty text, so it is called only when
        // there is something to split. FREQ alone then has zero parameters and is refused with
        // -109.
        std::vector<std::string_view> params;
        if (!rest.empty())
            params = splitOutside(rest, ',');
        if (params.size() > arity.most)
            throw Refusal{kParameterNotAllowed, std::string(command)};
        if (params.size() < arity.least)
            throw Refusal{kMissingParameter, std::string(command)};

        switch (entry->id) {
        case Id::Identify:
            replies.push_back(m_identity);
            break;
        case Id::Reset:
            // The chamber is shared, so a reset reaches the other clients too; this session's
            // error queue is left as it is.
            m_chamber.reset();
            break;
        case Id::Clear:
            m_errors.clear();
            break;
        case Id::OperationComplete:
            // Everything is done at once: the generator settles before the next command.
            if (asking)
                replies.push_back("1");
            break;
        case Id::Wait:
            break;
        case Id::Error:
            if (m_errors.empty()) {
                replies.push_back("0,\"No error\"");
            } else {
                // The oldest error goes first. The reference points into the queue, so the reply
                // is built before pop_front removes the entry.
                const Error& e = m_errors.front();
                replies.push_back(std::to_string(e.code) + ",\"" + e.text + "\"");
                m_errors.pop_front();
            }
            break;
        case Id::Frequency:
            // Fifteen significant digits print whole hertz in full: 80 MHz goes out as 80000000,
            // without an exponent or decimals.
            if (asking)
                replies.push_back(printed("%.15g", m_chamber.generator().frequencyHz));
            else
                m_chamber.setFrequency(
                    numberIn(params[0], kFrequencyUnits, kLowestFrequencyHz, kHighestFrequencyHz));
            break;
        case Id::Level:
            if (asking)
                replies.push_back(printed("%.2f", m_chamber.generator().levelDbm));
            else
                m_chamber.setLevel(
                    numberIn(params[0], kLevelUnits, kLowestLevelDbm, kHighestLevelDbm));
            break;
        case Id::Output:
            if (asking)
                replies.push_back(m_chamber.generator().output ? "1" : "0");
            else
                m_chamber.setOutput(booleanOf(params[0]));
            break;
        case Id::Measure:
            replies.push_back(printed("%.3f", m_chamber.meterDbm()));
            break;
        case Id::Limit:
            replies.push_back(printed("%.3f", kAmplifierLimitDbm));
            break;
        case Id::Gain:
            replies.push_back(printed("%.3f", m_chamber.amplifierGain()));
            break;
        case Id::Polarisation:
            if (asking)
                replies.push_back(m_chamber.polarisation() == Polarisation::Horizontal ? "HOR"
                                                                                       : "VERT");
            else
                m_chamber.setPolarisation(polarisationOf(params[0]));
            break;
        case Id::Point: {
            // The channel list is the first parameter of the query but the second of the setting,
            // after the point. Without a list the command is for all the chamber's probes.
            const std::size_t listAt = asking ? 0 : 1;
            const std::vector<int> probes = params.size() > listAt
                                                ? channelList(params[listAt], m_chamber)
                                                : m_chamber.probeAddresses();
            if (asking) {
                std::string points;
                for (const int a : probes)
                    points +=
                        (points.empty() ? "\"" : ",\"") + pointName(*m_chamber.pointOf(a)) + "\"";
                replies.push_back(points);
            } else {
                // The list and the point are both parsed before the first probe is placed, so a
                // bad point moves none of them.
                const int point = pointOf(params[0]);
                for (const int a : probes)
                    m_chamber.place(a, point);
            }
            break;
        }
        case Id::Catalogue: {
            std::string list;
            for (const int a : m_chamber.probeAddresses())
                list += (list.empty() ? "" : ",") + std::to_string(a);
            replies.push_back("(@" + list + ")");
            break;
        }
        }
    } catch (const Refusal& r) {
        pushError(r.code, errorText(r.code), r.detail);
        return false;
    }
    return true;
}

void ChamberScpi::pushError(int code, std::string_view text, std::string_view detail) {
    std::string full(text);
    if (!detail.empty()) {
        full += ";";
        for (const char c : detail)
            full += c == '"' ? '\'' : c; // the text goes out in double quotes
    }
    // With ten errors waiting, the new one is dropped and the last entry becomes -350, so the
    // oldest nine stay readable. Reading one makes room again.
    if (m_errors.size() >= kQueueLength) {
        m_errors.back() = {kQueueOverflow, std::string(errorText(kQueueOverflow))};
        return;
    }
    m_errors.push_back({code, std::move(full)});
}

} // namespace probesim
