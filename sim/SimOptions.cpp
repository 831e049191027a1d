/*
 * Turns the command line into SimOptions and reports what it cannot use as an OptionError.
 * parseOptions walks the arguments with an ArgReader, collects the probes in maps by address and
 * calls checkTogether last, when the order of the options no longer matters. A --probe text goes
 * to parseProbeSetup, which splits it at commas and carries a Group from item to item: setProbeKey
 * picks the group when value or fault comes, and setGroupKey reads later settings by it. The
 * number helpers take the whole text or throw, so no caller sees a half-read value.
 */
#include "sim/SimOptions.h"

#include "sim/ChamberModel.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace probesim {

namespace {

using namespace std::chrono_literals;

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Gives at least one part, so a caller may use the first without a check: "" is one empty part,
// and "a,,b" is three with an empty one in the middle. The parts are views into text and live no
// longer than it does.
std::vector<std::string_view> splitOn(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto pos = text.find(sep);
        parts.push_back(text.substr(0, pos));
        if (pos == std::string_view::npos)
            return parts;
        text.remove_prefix(pos + 1);
    }
}

double parseNumber(std::string_view text, std::string_view what) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so ptr must have reached the end:
    // "5x" and "5 " are refused. It also reads "inf" and "nan", which isfinite turns away. It
    // ignores the locale, so the decimal mark is always a point.
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value))
        throw OptionError(std::string(what) + " must be a number, got " + quoted(text));
    return value;
}

unsigned long long parseCount(std::string_view text, std::string_view what) {
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no minus sign for an unsigned type, so "-1" fails here instead of wrapping
    // to a huge count. A number too big for the type comes back as an error in ec.
    if (text.empty() || ec != std::errc{} || ptr != end)
        throw OptionError(std::string(what) + " must be a whole number, got " + quoted(text));
    return value;
}

// For values that are divided by or scale time: Replay wants a speed above 0, as its length()
// divides by it.
double parsePositive(std::string_view text, std::string_view what) {
    const double value = parseNumber(text, what);
    if (value <= 0)
        throw OptionError(std::string(what) + " must be more than 0, got " + quoted(text));
    return value;
}

double parseShare(std::string_view text, std::string_view what) {
    const double share = parseNumber(text, what);
    // NaN would pass both comparisons, but parseNumber has already refused it. The ends 0 and 1
    // are allowed.
    if (share < 0 || share > 1)
        throw OptionError(std::string(what) + " must lie between 0 and 1, got " + quoted(text));
    return share;
}

int parseAddress(std::string_view text) {
    // The length is checked before the number is read, so the result lies in 0 to 99 and fits an
    // int. "7" and "07" are the same address; "007" and "+7" are refused.
    const bool digits = !text.empty() && text.size() <= 2 &&
                        text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits)
        throw OptionError("a probe starts with its address, 00 to 99, got " + quoted(text));
    return static_cast<int>(parseCount(text, "the address"));
}

// Settings that follow "value=sine:" or "fault=split:" until the next probe setting.
enum class Group { None, Sine, Ramp, Field, Late, Split, Extra, Flood, Plain };

// Used only to word the error in setGroupKey, so a setting added there must be added here by hand.
// None and Plain have no entry, which is how setGroupKey knows to list the probe's own settings
// instead.
const std::map<Group, std::string_view> kGroupKeys{
    {Group::Sine, "amp, period, offset"},
    {Group::Ramp, "from, to, period"},
    {Group::Field, "point, bias"},
    {Group::Late, "after"},
    {Group::Split, "pieces, gap"},
    {Group::Extra, "byte"},
    {Group::Flood, "bytes"},
};

// parseProbeSetup looks here first: a key in this set ends the open group, any other is read as a
// setting of that group. A group setting therefore cannot share a name with one of these, and a
// new probe setting needs an entry here as well as a branch in setProbeKey.
const std::set<std::string_view> kProbeKeys{"ident", "lead", "value", "delay", "fault", "drop"};

// Sets the waveform's kind and returns the group whose settings may follow. A word that is none of
// the three kinds is read as a number, so a misspelt "sin" ends in parseNumber's error, whose text
// lists the kinds.
Group openValue(std::string_view kind, Waveform& w) {
    if (kind == "sine")
        w.kind = Waveform::Kind::Sine;
    else if (kind == "ramp")
        w.kind = Waveform::Kind::Ramp;
    else if (kind == "field")
        w.kind = Waveform::Kind::Field;
    else {
        w.kind = Waveform::Kind::Constant;
        w.value = parseNumber(kind, "value (a number, sine:..., ramp:... or field:...)");
        return Group::Plain;
    }
    switch (w.kind) {
    case Waveform::Kind::Sine:
        return Group::Sine;
    case Waveform::Kind::Ramp:
        return Group::Ramp;
    // Only Field is left: a constant has returned above with Plain.
    default:
        return Group::Field;
    }
}

// Sets the fault's kind and returns the group whose settings may follow. Kinds without settings,
// such as silent or garbled, give Plain, so a setting after them is an error.
Group openFault(std::string_view name, FaultSetup& f) {
    const auto kind = faultFromName(name);
    if (!kind)
        throw OptionError("unknown fault " + quoted(name) +
                          " (none, silent, late, split, garbled, extra, flood, nolevel)");
    f.kind = *kind;
    switch (*kind) {
    case FaultKind::Late:
        return Group::Late;
    case FaultKind::Split:
        return Group::Split;
    case FaultKind::ExtraByte:
        return Group::Extra;
    case FaultKind::Flood:
        return Group::Flood;
    default:
        return Group::Plain;
    }
}

// Stores one setting in the probe's waveform or fault, as the open group says. A key the group
// does not know makes the lambda return false, and the error is worded after it; a known key with
// a bad value throws at once. Some fields are written before they are checked, so p is not to be
// used after a throw; parseProbeSetup drops its p then.
void setGroupKey(Group group, std::string_view key, std::string_view value, ProbeConfig& p) {
    Waveform& w = p.value;
    FaultSetup& f = p.fault;
    const bool ok = [&] {
        switch (group) {
        case Group::Sine:
        case Group::Ramp:
            if (key == "period") {
                w.period = parseDuration(value);
                // Checked after the conversion to nanoseconds, so a period that rounds to nothing
                // is refused too: "0.0001us" is 0.1 ns and becomes 0.
                if (w.period <= 0s)
                    throw OptionError("the period must be longer than 0");
            } else if (group == Group::Sine && key == "amp")
                w.amp = parseNumber(value, "amp");
            else if (group == Group::Sine && key == "offset")
                w.offset = parseNumber(value, "offset");
            else if (group == Group::Ramp && key == "from")
                w.from = parseNumber(value, "from");
            else if (group == Group::Ramp && key == "to")
                w.to = parseNumber(value, "to");
            else
                return false;
            return true;
        case Group::Field:
            if (key == "point") {
                if (!pointFromName(value))
                    throw OptionError("a point is A1 to D4, got " + quoted(value));
                // What is kept is pointName's text for the point found, not the text that was
                // given.
                w.point = pointName(*pointFromName(value));
            } else if (key == "bias") {
                w.biasDb = parseNumber(value, "bias");
            } else {
                return false;
            }
            return true;
        case Group::Late:
            if (key != "after")
                return false;
            f.lateAfter = parseDuration(value);
            return true;
        case Group::Split:
            if (key == "gap")
                f.gap = parseDuration(value);
            else if (key == "pieces") {
                // Checked before it is an int: 4294967298 would be 2.
                const unsigned long long pieces = parseCount(value, "pieces");
                if (pieces < 2 || pieces > 5)
                    throw OptionError("a level reply splits into 2 to 5 pieces, got " +
                                      quoted(value));
                f.pieces = static_cast<int>(pieces);
            } else
                return false;
            return true;
        case Group::Extra:
            if (key != "byte")
                return false;
            // A single character stands for itself, digits included: "byte=7" sends the character
            // 7. A comma cannot be given this way, since the setup has already been split at
            // commas; it has to be written as 0x2C.
            if (value.size() == 1)
                f.extraByte = value[0];
            else if (value.size() == 4 && value.substr(0, 2) == "0x") {
                unsigned byte = 0;
                const auto [ptr, ec] =
                    std::from_chars(value.data() + 2, value.data() + 4, byte, 16);
                // Both digits must have been used: "0x2A" gives the byte of "*", while "0x2G"
                // stops after the 2 and is refused.
                if (ec != std::errc{} || ptr != value.data() + 4)
                    throw OptionError("byte must be one character or 0xNN, got " + quoted(value));
                f.extraByte = static_cast<char>(byte);
            } else
                throw OptionError("byte must be one character or 0xNN, got " + quoted(value));
            return true;
        case Group::Flood:
            if (key != "bytes")
                return false;
            f.floodBytes = parseCount(value, "bytes");
            if (f.floodBytes == 0)
                throw OptionError("a flood needs at least one byte");
            if (f.floodBytes > FaultSetup::kMostFloodBytes)
                throw OptionError("a flood is at most " +
                                  std::to_string(FaultSetup::kMostFloodBytes) + " bytes, got " +
                                  quoted(value));
            return true;
        case Group::None:
        case Group::Plain:
            return false;
        }
        return false;
    }();
    if (ok)
        return;
    // Reached only for a key the group does not take. With a group open the message names that
    // group's settings; after None or Plain it names the probe's.
    const auto keys = kGroupKeys.find(group);
    if (keys != kGroupKeys.end())
        throw OptionError("unknown setting " + quoted(key) + " here (this one takes " +
                          std::string(keys->second) + ")");
    throw OptionError("unknown setting " + quoted(key) +
                      " (a probe takes ident, lead, value, delay, fault, drop)");
}

// Stores a probe setting and returns the group that later items belong to. Any key but value and
// fault returns None and so closes an open group: in "value=sine:amp=5,delay=5ms,period=20s" the
// period comes too late and is an error, while before the delay it would be read.
Group setProbeKey(std::string_view key, std::string_view value, ProbeConfig& p) {
    if (key == "ident")
        p.ident = value;
    else if (key == "lead") {
        // An empty text passes and leaves the probe without a lead-in.
        if (!value.empty() && value.back() != '#')
            throw OptionError("a lead-in ends with '#', got " + quoted(value));
        p.leadIn = value;
    } else if (key == "delay")
        p.delay = parseDuration(value);
    else if (key == "drop")
        p.dropShare = parseShare(value, "drop");
    if (key != "value" && key != "fault")
        return Group::None;

    // "sine:amp=5": the kind, then its first setting.
    const auto colon = value.find(':');
    // Without a colon, colon is npos and substr gives the whole value, so "sine" alone opens its
    // group with the default settings.
    const std::string_view head = value.substr(0, colon);
    const Group group = key == "value" ? openValue(head, p.value) : openFault(head, p.fault);
    if (colon != std::string_view::npos) {
        const std::string_view first = value.substr(colon + 1);
        // Tested before the text after the colon is looked at, so "value=5:amp=1" is told that 5
        // takes no settings instead of being asked for another name.
        if (group == Group::Plain)
            throw OptionError(quoted(head) + " takes no settings after ':'");
        // A colon must be followed by a setting: "value=sine:" leaves an empty text here, without
        // "=", and is refused.
        const auto eq = first.find('=');
        if (eq == std::string_view::npos)
            throw OptionError(quoted(first) + " is not name=value");
        setGroupKey(group, first.substr(0, eq), first.substr(eq + 1), p);
    }
    return group;
}

// "--link=PATH" and "--link PATH" alike.
struct ArgReader {
    // A reference, so the argument list must outlive the reader.
    const std::vector<std::string>& args;
    // The next argument not yet read. next() moves it past the option and value() past a value
    // that stands apart, so an option's branch may call value() only once.
    std::size_t i = 0;
    std::string name;
    std::optional<std::string> inlineValue;

    bool next() {
        if (i >= args.size())
            return false;
        const std::string& a = args[i++];
        const auto eq = a.find('=');
        // Split at the first "=" only, so "--probe=03,value=5" gives the name "--probe" and the
        // value "03,value=5". Arguments that do not start with "--" are kept whole.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        } else {
            name = a;
            // Clears the value of the option before, which value() would otherwise hand out again.
            inlineValue.reset();
        }
        return true;
    }

    std::string value() {
        // An empty inline value counts as given: "--link=" yields "" and does not take the next
        // argument. Callers that need text test for that themselves.
        if (inlineValue)
            return *inlineValue;
        if (i >= args.size())
            throw OptionError(name + " needs a value");
        // Taken as it stands, even with a leading dash, which lets "--log -" name the terminal.
        return args[i++];
    }

    // Catches "--pace=1". In "--pace 1" the 1 is left for next() and ends as an unknown option.
    void noValue() const {
        if (inlineValue)
            throw OptionError(name + " takes no value");
    }
};

// Which options came, for those that make sense only with others, or not with them.
struct Seen {
    bool probe = false;
    bool demo = false;
    bool speed = false;
    bool truthEc = false;
};

// Refuses options that do not fit each other. It needs the finished probe list for its last test,
// so parseOptions calls it after the list is filled.
void checkTogether(const SimOptions& options, const Seen& seen) {
    if (options.chamberTruth)
        return; // it prints and ends
    if (seen.truthEc)
        throw OptionError("--truth-ec goes with --chamber-truth");
    if (!options.replayFile.empty()) {
        const char* other = seen.probe ? "--probe" : seen.demo ? "--demo" : nullptr;
        // Comes after the line above and overrides it, so with both --probe and --chamber the
        // message names --chamber.
        if (options.chamberPort)
            other = "--chamber";
        if (other)
            throw OptionError(std::string("--replay serves the recording's probes; it takes no ") +
                              other);
    } else if (seen.speed) {
        throw OptionError("--speed goes with --replay");
    }
    if (!options.chamberPort)
        for (const ProbeConfig& p : options.config.probes)
            if (p.value.kind == Waveform::Kind::Field)
                throw OptionError("probe " + twoDigits(p.address) +
                                  " reads the chamber's field: start the chamber with --chamber "
                                  "PORT");
}

} // namespace

// Reads a number with its unit and gives whole nanoseconds: "250ms" is 250 times 1e6, "0.4s" is
// 0.4 times 1e9. Zero is allowed; a caller that cannot use it, such as the period, checks for
// itself.
std::chrono::nanoseconds parseDuration(std::string_view text) {
    struct Unit {
        std::string_view suffix;
        double ns;
    };
    // "ms" and "us" before "s", which they end with.
    static constexpr Unit kUnits[] = {{"ms", 1e6}, {"us", 1e3}, {"s", 1e9}};
    for (const Unit& u : kUnits) {
        // The text must be longer than the suffix, so there is something to read as the number. A
        // bare "ms" fails the first test, then matches "s" and is refused because "m" is no
        // number.
        if (text.size() > u.suffix.size() && text.ends_with(u.suffix)) {
            const double n =
                parseNumber(text.substr(0, text.size() - u.suffix.size()), "a duration");
            if (n < 0)
                throw OptionError("a duration cannot be negative, got " + quoted(text));
            // Rounded to the nearest, so a product that lands just under a whole nanosecond does
            // not lose one.
            return std::chrono::nanoseconds{std::llround(n * u.ns)};
        }
    }
    throw OptionError("a duration needs a unit (us, ms or s), e.g. 250ms, got " + quoted(text));
}

// Reads a setup such as "03,value=sine:amp=5,period=20s": address 3, then value opens the Sine
// group and sets amp, and period, not a probe setting, goes to setGroupKey with Sine still open.
// Since commas separate the items, no value can hold one, not even an identity. The views in items
// and seen point into setup, which must live through the call.
ProbeConfig parseProbeSetup(std::string_view setup) {
    const std::vector<std::string_view> items = splitOn(setup, ',');
    ProbeConfig p;
    // Outside the try block, since the errors caught there are prefixed with the address, which is
    // not known until this succeeds.
    p.address = parseAddress(items[0]);
    // Set before the settings are read so that ident can replace it; address 3 gives "FT71W 03".
    p.ident = "FT71W " + twoDigits(p.address);
    Group group = Group::None;
    std::set<std::string_view> seen;
    try {
        for (std::size_t i = 1; i < items.size(); ++i) {
            const std::string_view item = items[i];
            const auto eq = item.find('=');
            // An empty item fails here too, so a comma at the end of the setup is an error.
            if (eq == std::string_view::npos)
                throw OptionError(quoted(item) + " is not name=value");
            const std::string_view key = item.substr(0, eq);
            const std::string_view value = item.substr(eq + 1);
            if (kProbeKeys.contains(key)) {
                // Covers the probe's own settings only. A group's setting given again simply
                // replaces the earlier value.
                if (!seen.insert(key).second)
                    throw OptionError(quoted(key) + " given twice");
                group = setProbeKey(key, value, p);
            } else {
                setGroupKey(group, key, value, p);
            }
        }
    } catch (const OptionError& e) {
        throw OptionError("probe " + twoDigits(p.address) + ": " + e.what());
    }
    return p;
}

// The help text describes these probes by hand, so a change here needs one there.
std::vector<ProbeConfig> demoProbes() {
    auto probe = [](int address, std::string ident) {
        ProbeConfig p;
        p.address = address;
        p.ident = std::move(ident);
        p.delay = 5ms;
        return p;
    };
    ProbeConfig p02 = probe(2, "FT71W 0102");
    p02.value.value = 12.5;
    ProbeConfig p03 = probe(3, "FT71W 0103");
    p03.leadIn = "ACK#";
    // With offset 10 and amp 5 the reading swings between 5 and 15 every 30 s.
    p03.value.kind = Waveform::Kind::Sine;
    p03.value.amp = 5.0;
    p03.value.offset = 10.0;
    p03.value.period = 30s;
    ProbeConfig p05 = probe(5, "FT71W 0105");
    p05.value.value = 0.25;
    ProbeConfig p07 = probe(7, "FT71W 0107");
    p07.fault.kind = FaultKind::Silent;
    ProbeConfig p09 = probe(9, "FT71W 0109");
    p09.value.value = -3.75;
    return {p02, p03, p05, p07, p09};
}

// Reads all the arguments before judging how they fit together. The first bad one throws; --help
// and --version only set a flag, so what follows them is still read and can still fail.
SimOptions parseOptions(const std::vector<std::string>& args) {
    SimOptions options;
    SimConfig& c = options.config;
    // Two maps, so that --probe wins over --demo whichever comes first, and so that a second
    // --probe at an address is an error while one at a demo address is not.
    std::map<int, ProbeConfig> demo;
    std::map<int, ProbeConfig> given;
    Seen seen;
    ArgReader r{args, 0, {}, {}};
    while (r.next()) {
        if (r.name == "-h" || r.name == "--help") {
            options.help = true;
        } else if (r.name == "--link") {
            c.linkPath = r.value();
            if (c.linkPath.empty())
                throw OptionError("--link needs a path");
        } else if (r.name == "--pace") {
            r.noValue();
            c.pace = true;
        } else if (r.name == "--usb-latency") {
            c.usbLatency = parseDuration(r.value());
        } else if (r.name == "--log") {
            c.logFile = r.value();
            if (c.logFile.empty())
                throw OptionError("--log needs a file name (or - for the terminal)");
        } else if (r.name == "--seed") {
            c.seed = parseCount(r.value(), "--seed");
        } else if (r.name == "--version") {
            r.noValue();
            options.version = true;
        } else if (r.name == "--box-version") {
            c.versionText = r.value();
        } else if (r.name == "--chaos") {
            c.chaosShare = parseShare(r.value(), "--chaos");
        } else if (r.name == "--demo") {
            r.noValue();
            seen.demo = true;
            for (const ProbeConfig& p : demoProbes())
                demo[p.address] = p;
        } else if (r.name == "--chamber") {
            const std::string port = r.value();
            const unsigned long long number = parseCount(port, "--chamber");
            // Compared while still an unsigned long long, before the cast to int could change a
            // larger number.
            if (number > 65535)
                throw OptionError("--chamber takes a port from 0 (a free one) to 65535, got " +
                                  quoted(port));
            options.chamberPort = static_cast<int>(number);
        } else if (r.name == "--chamber-truth") {
            r.noValue();
            options.chamberTruth = true;
        } else if (r.name == "--truth-ec") {
            options.truthEcVm = parsePositive(r.value(), "--truth-ec");
            seen.truthEc = true;
        } else if (r.name == "--replay") {
            options.replayFile = r.value();
            if (options.replayFile.empty())
                throw OptionError("--replay needs a recording");
        } else if (r.name == "--speed") {
            options.replaySpeed = parsePositive(r.value(), "--speed");
            seen.speed = true;
        } else if (r.name == "--probe") {
            ProbeConfig p = parseProbeSetup(r.value());
            if (given.contains(p.address))
                throw OptionError("probe " + twoDigits(p.address) + " is given twice");
            given[p.address] = p;
            seen.probe = true;
        } else {
            throw OptionError("unknown option " + quoted(r.name));
        }
    }
    // A --probe replaces the demo's probe at its address.
    for (const auto& [address, p] : given)
        demo[address] = p;
    // The map is ordered by address, so the probes are listed that way and not as they were given.
    for (const auto& [address, p] : demo)
        c.probes.push_back(p);
    checkTogether(options, seen);
    return options;
}

std::string helpText() {
    // A raw string, printed exactly as laid out here; it ends at the first closing bracket
    // followed by a double quote, so the text must not contain that pair. The defaults and limits
    // in it are typed by hand, the flood's maximum among them, and have to be kept in step with
    // the code.
    return R"(Usage: probe-sim [OPTION]... [--demo] [--probe SETUP]...

A simulated HK42 switch box with FT71W probes behind it, on a pseudo-terminal. Point the
console at the device it prints (or at the --link path) and it answers like the real bus:
  #00?v*  the box's version text, e.g. "HK42 V1.0*"
  #NN?v*  a probe's identity: lead-in (optional), identity, "*"
  #NN?T*  a probe's level: "T" and the value as a 4-byte float, least significant byte first
Addresses without a probe stay silent.

Output: the first line on stdout is the device path (e.g. /dev/pts/4), and again the new path
each time the line comes back after a hang-up. Everything else goes to stderr.

Options:
  --probe SETUP    add a probe (repeat for more); see below
  --demo           five probes: 02 12.5, 03 a slow sine with lead-in "ACK#", 05 0.25,
                   07 silent, 09 -3.75; a --probe at the same address replaces one
  --link PATH      make PATH a symbolic link to the device (an old link there is replaced;
                   it follows the device across a hang-up and is removed at exit)
  --pace           time the bytes like a 9600 baud 8N1 line (1.04 ms a byte, both ways)
  --usb-latency T  hold replies as a USB-serial adapter with a latency timer of T does (16ms
                   on FTDI chips unless set lower): handed over only when the timer runs out
  --log FILE       log every frame and reply, one line each (time in ms, RX/TX/NZ for noise,
                   hex and printable bytes, what was made of it); FILE - is the terminal.
                   The first line says where 0 ms stands on the steady clock and in UTC
  --box-version TEXT
                   the box's version reply, sent as given (default "HK42 V1.0*"; the
                   console wants a "*" and at least five characters)
  --chaos SHARE    give that share (0 to 1) of the replies of fault-free probes a random
                   fault: silent, late, split, garbled, extra or flood (identity replies
                   only ever go silent)
  --seed N         seed for --chaos and drop (default 1): the same seed, the same faults
  --chamber PORT   a simulated chamber: a signal generator, an amplifier and a forward-power
                   meter on SCPI over TCP at 127.0.0.1:PORT (0: a free port), for the probes
                   whose value is "field"; the second line on stdout names it for VISA
                   (TCPIP::127.0.0.1::PORT::SOCKET). See man probe-sim for the commands
  --chamber-truth  print the chamber's verdicts as CSV (the 255 frequencies from 80 MHz to
                   1 GHz, both polarisations, constant power and constant field), a summary
                   on stderr, and exit
  --truth-ec V/M   the calibration field of --chamber-truth (default 18)
  --replay RECORDING
                   serve the probes of a recording (the console's or probe-cli's CSV) with
                   their identities, readings and timing; failed reads are silence
  --speed X        replay X times as fast (default 1; 0.5 is half as fast)
  -h, --help       print this text and exit
  --version        print the program's version and exit

Probe SETUP: the address, then settings separated by commas:
  NN                 address 00 to 99 (a probe at 00 answers in place of the box)
  ident=TEXT         identity text (default "FT71W NN"); quote the whole SETUP for spaces
  lead=TEXT#         lead-in sent before the identity, ending in "#", e.g. lead=ACK#
  value=NUMBER       a constant reading, e.g. value=12.5 (default 0)
  value=sine:amp=A,period=P,offset=O
                     offset + amp * sin(2 pi t / period) (defaults 1, 20s, 0)
  value=ramp:from=A,to=B,period=P
                     from A up to B over P, then again (defaults 0, 10, 20s)
  value=field:point=P,bias=DB
                     the chamber's field at point P (A1 to D4, default A1; SCPI moves it),
                     read DB high (default: from the identity, within 0.3 dB either way)
  delay=DURATION     time from the query to the reply (default 0), e.g. 5ms
  drop=SHARE         chance 0 to 1 that a query goes unanswered
  fault=KIND         one of:
     none            answer properly (default)
     silent          never answer, identity queries included
     late[:after=D]  answer the level query D after it (default 400ms, past the 300ms limit)
     split[:pieces=N,gap=D]
                     send the level reply in N pieces (2 to 5, default 3), D apart (20ms)
     garbled         five bytes, but every "T" turned to "t"
     extra[:byte=C]  one byte more after the five (default "*"; C or 0xNN)
     flood[:bytes=N] a stream of N bytes "U" without a pause (default 2000, at most
                     1000000)
     nolevel         answer identity queries, never a level query
  Durations take a unit: us, ms or s (800us, 250ms, 0.4s).

Signals: SIGINT, SIGTERM, SIGHUP or SIGQUIT stop the simulator (and remove its link); SIGUSR1
hangs up the line (the console sees the port fail), SIGUSR2 brings it back on a fresh device.

Examples:
  probe-sim --demo --pace --link /tmp/probe-bus
  probe-sim --probe "03,ident=FT71W 0312,value=12.5,delay=5ms,fault=split"
  probe-sim --probe "04,lead=ACK#,value=sine:amp=5,period=20s,offset=10" --probe 06,drop=0.3
  probe-sim --demo --chaos 0.2 --seed 7 --log -
  probe-sim --chamber 5025 --probe "01,ident=FT71W 0101,value=field:point=A1"
  probe-sim --replay run.csv --speed 10 --pace --link /tmp/probe-bus

Exit status: 0 after a signal, --help, --version or --chamber-truth, 1 when the device, the
chamber's port or the recording cannot be made or read or the bus stops on an error (its link
removed either way), 2 on a bad argument.

See also: probe-console(1), probe-cli(1), man probe-sim.
)";
}

} // namespace probesim
