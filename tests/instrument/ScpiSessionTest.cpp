// The instrument's language from tables: a client's messages against the board of a scan, the
// exact reply bytes and the errors left in the client's queue.
#include "instrument/ScpiSession.h"
#include "instrument/ReadingBoard.h"

#include "ReplyPrinting.h"
#include "WhileWaiting.h"

#include <QList>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

using namespace probe;
using probe::test::WhileWaiting;
using namespace std::chrono_literals;

namespace {

// 2026-12-15T10:41:07.123Z
const WallClock::TimePoint kSessionNow{std::chrono::milliseconds(1797331267123LL)};

// A clock that stands still, so ages and times in replies can be compared to the millisecond: a
// read stamped 1500 ms back always has the age 1.500 and the time 10:41:05.623Z.
class SessionWallClock final : public WallClock {
  public:
    TimePoint now() override { return kSessionNow; }
};

// A read that ended `ago` before the session's now, its query sent 10 ms before that; on the
// steady clock its query left now, as the board's marks count.
LevelRead Read(int address, ReadStatus status, float value, std::chrono::milliseconds ago) {
    LevelRead read;
    read.ended = kSessionNow - ago;
    read.left = {std::chrono::steady_clock::now().time_since_epoch(), read.ended - 10ms};
    read.address = address;
    read.status = status;
    read.value = value;
    return read;
}

// The program behind the instrument, as a test stands in for it: a switch of the polling is
// told to the board as the console's meter click would tell it, or answered as `outcome` says.
class StandInProgram final : public InstrumentControl {
  public:
    explicit StandInProgram(ReadingBoard& board) : m_board(board) {}
    RouteOutcome route(std::span<const int> addresses, bool on, CallLimit) override {
        switches.push_back({std::vector<int>(addresses.begin(), addresses.end()), on});
        if (outcome == RouteOutcome::Switched)
            for (const int a : addresses)
                m_board.pollingSwitched(a, on);
        return outcome;
    }
    ProgramCheck check(CallLimit) override { return {answers, portOpen}; }

    struct Switch {
        std::vector<int> addresses;
        bool on;
        bool operator==(const Switch&) const = default;
    };
    std::vector<Switch> switches;
    RouteOutcome outcome = RouteOutcome::Switched;
    bool answers = true;
    bool portOpen = true;

  private:
    ReadingBoard& m_board;
};

// The board after a scan found 02, 03, 05 and 07: 02 and 07 read well, 03 failed, 05 was
// switched off by its fourth failure (reads 1 to 4 of the run); nothing was read from 06. The
// client may change nothing unless a test says so.
class SessionTest : public testing::Test {
  protected:
    SessionTest() {
        board.scanEnded(
            {{7, "FT71W 0707"}, {2, "FT71W 0202"}, {3, "FT71W 0303"}, {5, "FT71W 0505"}});
        std::uint64_t sequence = 0;
        for (LevelRead read :
             {Read(2, ReadStatus::Good, 12.5f, 1500ms), Read(3, ReadStatus::Failed, 0, 250ms),
              Read(5, ReadStatus::Off, 0, 60s), Read(7, ReadStatus::Good, -0.25f, 2ms)}) {
            read.sequence = ++sequence;
            board.levelRead(read);
        }
    }

    // The client's queue, emptied: each entry as SYSTem:ERRor? gives it.
    QList<QByteArray> errors() { return ErrorsOf(session); }
    static QList<QByteArray> ErrorsOf(ScpiSession& client) {
        QList<QByteArray> all;
        for (int i = 0; i < 40; ++i) {
            const QByteArray e = client.execute(":SYST:ERR?");
            if (e == "0,\"No error\"\n")
                return all;
            all.append(e.chopped(1));
        }
        ADD_FAILURE() << "the queue never ends";
        return all;
    }

    SessionWallClock wall;
    ReadingBoard board;
    StandInProgram program{board};
    ScpiSession session{
        board, {"probe-console", "probe-console", "bench-7", "1.0"}, wall, {false, &program}};
};

// One table row. The message carries no line end, the reply is the whole line with its "\n" or
// empty when nothing is answered, and the errors stand oldest first.
struct Exchange {
    const char* message;
    QByteArray reply;
    QList<QByteArray> errors;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Exchange. A failing row is then named by its message.
void PrintTo(const Exchange& e, std::ostream* os) {
    *os << '"' << QByteArray(e.message).toStdString() << '"';
}

// GoogleTest builds a new fixture for each row, so no row sees the errors or status bits another
// one left.
class Exchanges : public SessionTest, public testing::WithParamInterface<Exchange> {};

TEST_P(Exchanges, GiveTheirReplyAndErrors) {
    const Exchange& e = GetParam();
    // The reply has to be taken before errors() runs, because that sends queries of its own and
    // empties the queue. An entry the message itself read with SYST:ERR? is no longer there to be
    // listed.
    EXPECT_EQ(session.execute(e.message), e.reply);
    EXPECT_EQ(errors(), e.errors);
}

const QByteArray kIdn = "probe-console,probe-console,bench-7,1.0";
const QByteArray kStale = "-230,\"Data corrupt or stale;";
const QByteArray kNoControl = "-203,\"Command protected;this client has no control right "
                              "(--scpi-control)\"";

// Short and long forms in any case; optional nodes; paths across ";" and ";:".
INSTANTIATE_TEST_SUITE_P(
    FormsAndPaths, Exchanges,
    testing::Values(
        Exchange{"*IDN?", kIdn + '\n', {}}, Exchange{"*idn?", kIdn + '\n', {}},
        Exchange{"FETC? (@2)", "1.25E+01\n", {}}, Exchange{"fetch? (@2)", "1.25E+01\n", {}},
        Exchange{"FeTcH:eFiElD? (@2)", "1.25E+01\n", {}},
        Exchange{":FETC:EFI? (@2)", "1.25E+01\n", {}},
        Exchange{"FETC? (@7,2)", "-2.5E-01,1.25E+01\n", {}},
        Exchange{"FETC?   (@ 7 ,2 )  ", "-2.5E-01,1.25E+01\n", {}},
        Exchange{"FETC:STAT? (@2);AGE? (@2,6)", "GOOD;1.500,9.91E37\n", {}},
        Exchange{"FETC:STAT? (@2);*IDN?;TIME? (@2,6)",
                 "GOOD;" + kIdn + ";\"2026-12-15T10:41:05.623Z\",\"\"\n",
                 {}},
        Exchange{"FETC:STAT? (@2);:FETC? (@2)", "GOOD;1.25E+01\n", {}},
        Exchange{"SYST:ERR?;:SYST:VERS?", "0,\"No error\";1999.0\n", {}},
        Exchange{"SYSTEM:ERROR:NEXT?", "0,\"No error\"\n", {}},
        // Relative to SYST: SYST:SYST:VERS? is no command, and the rest is abandoned.
        Exchange{"SYST:ERR?;SYST:VERS?;*OPC?", "0,\"No error\"\n", {"-113,\"Undefined header\""}},
        Exchange{"*OPC?;;*TST?;", "1;0\n", {}}, Exchange{"*CLS", "", {}}, Exchange{"", "", {}},
        Exchange{" \t\r ", "", {}},
        // Off, or no probe of the scan: answered at once, without waiting for a read.
        Exchange{"MEAS? (@5);READ? (@6)",
                 "9.91E37;9.91E37\n",
                 {kStale + "no good reading from 05\"", kStale + "no good reading from 06\""}},
        Exchange{"SYST:VERS?;:SYST:ERR:COUN?", "1999.0;0\n", {}}));

// The readings: a stand-in for each address without a good one, positions kept; the catalogue.
INSTANTIATE_TEST_SUITE_P(
    Readings, Exchanges,
    testing::Values(
        Exchange{"FETC?",
                 "1.25E+01,9.91E37,9.91E37,-2.5E-01\n",
                 {kStale + "no good reading from 03, 05\""}},
        Exchange{"FETC? (@2:3,6)",
                 "1.25E+01,9.91E37,9.91E37\n",
                 {kStale + "no good reading from 03, 06\""}},
        Exchange{"FETC? (@0:99)",
                 QByteArray("9.91E37,").repeated(2) + "1.25E+01," +
                     QByteArray("9.91E37,").repeated(4) + "-2.5E-01," +
                     QByteArray("9.91E37,").repeated(92).chopped(1) + '\n',
                 {kStale + "no good reading from 00, 01, 03, 04, 05, 06, 08, 09 and 90 more\""}},
        Exchange{"FETC:STAT? (@2,3,5,6)", "GOOD,FAILED,OFF,NONE\n", {}},
        Exchange{"FETC:STAT?", "GOOD,FAILED,OFF,GOOD\n", {}},
        Exchange{"FETC:AGE? (@2,3,5,7)", "1.500,0.250,60.000,0.002\n", {}},
        Exchange{"ROUT:CAT?",
                 "2,\"FT71W 0202\",3,\"FT71W 0303\",5,\"FT71W 0505\",7,\"FT71W 0707\"\n",
                 {}},
        Exchange{"ROUTE:CATALOG?;*OPC?",
                 "2,\"FT71W 0202\",3,\"FT71W 0303\",5,\"FT71W 0505\",7,\"FT71W 0707\";1\n",
                 {}},
        Exchange{"ROUT:CLOS? (@2,3,5,6);OPEN? (@2,3,5,6)", "1,1,0,0;0,0,1,1\n", {}},
        Exchange{"ROUT:CLOS?", "1,1,0,1\n", {}}));

// What a measurement's settings and the system answer: the one function, its unit and format,
// the trigger model of an instrument that reads continuously, the clock in UTC.
INSTANTIATE_TEST_SUITE_P(
    Settings, Exchanges,
    testing::Values(
        Exchange{"CONF?;:UNIT?;:FORM?;:FORM:DATA?", "\"EFI\";V/M;ASC;ASC\n", {}},
        Exchange{"CONF:EFI (@2,3);:FORM ASC;FORM ascii,0;:SYST:ERR:COUN?", "0\n", {}},
        Exchange{"FORM REAL,32", "", {"-224,\"Illegal parameter value;the format is ASCii\""}},
        Exchange{"INIT:CONT?;:TRIG:SOUR?;:INIT:CONT ON;:TRIG:SOUR IMM", "1;IMM\n", {}},
        Exchange{
            "INIT:CONT OFF", "", {"-221,\"Settings conflict;the console polls continuously\""}},
        Exchange{"INIT:CONT MAYBE", "", {"-104,\"Data type error;ON or OFF\""}},
        Exchange{"TRIG:SOUR BUS",
                 "",
                 {"-224,\"Illegal parameter value;the trigger is IMMediate: every read is one\""}},
        Exchange{"TRIG:TIM?", "1.500\n", {}},
        Exchange{"TRIG:TIM 2.5;TIM?;TIM 250 MS;TIM?;TIM 3s;TIM?", "2.500;0.250;3.000\n", {}},
        Exchange{"TRIG:TIM MAX;TIM?;TIM MIN;TIM?;TIM DEF;TIM?", "60.000;0.100;1.500\n", {}},
        Exchange{"TRIG:TIM 0.05;TIM?",
                 "1.500\n",
                 {"-222,\"Data out of range;seconds from 0.100 to 60.000\""}},
        Exchange{"TRIG:TIM soon", "", {"-104,\"Data type error;seconds from 0.100 to 60.000\""}},
        Exchange{"TRIG:TIM 9;*RST;TIM?", "1.500\n", {}}, // *RST: the client's defaults
        Exchange{"SYST:DATE?;TIME?", "2026,12,15;10,41,7.123\n", {}},
        Exchange{"BOGUS;BOGUS", "", {"-113,\"Undefined header\""}},
        Exchange{"FETC? (@3);:FETC? (@6);:SYST:ERR:ALL?",
                 "9.91E37;9.91E37;" + kStale + "no good reading from 03\"," + kStale +
                     "no good reading from 06\"\n",
                 {}},
        Exchange{"SYST:ERR:ALL?", "0,\"No error\"\n", {}}));

// The probes' corrections: FETC? gives the corrected field, FETC:RAW? the probe's own reading and
// FETC:CORR? the factor applied (9.91E37 where none was: no table, uncal, no good read), and
// FETC:STAT? says UNCAL for a reading its table could not correct.
class CorrectedSession : public SessionTest {
  protected:
    CorrectedSession() {
        LevelRead corrected = Read(2, ReadStatus::Good, 16.0734844f, 10ms);
        corrected.correction = {Calibration::Applied, {}, 12.5f, 2.184f};
        board.levelRead(corrected);
        LevelRead uncal = Read(7, ReadStatus::Good, -0.25f, 10ms);
        uncal.correction = {Calibration::Uncal, UncalReason::NoFrequency, -0.25f, 0};
        board.levelRead(uncal);
    }
};

class CorrectedExchanges : public CorrectedSession, public testing::WithParamInterface<Exchange> {};

TEST_P(CorrectedExchanges, GiveTheirReplyAndErrors) {
    const Exchange& e = GetParam();
    EXPECT_EQ(session.execute(e.message), e.reply);
    EXPECT_EQ(errors(), e.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Corrections, CorrectedExchanges,
    testing::Values(
        Exchange{"FETC? (@2,7)", "1.6073484E+01,-2.5E-01\n", {}},
        Exchange{"FETC:RAW? (@2,7)", "1.25E+01,-2.5E-01\n", {}},
        Exchange{"fetch:raw? (@3)", "9.91E37\n", {kStale + "no good reading from 03\""}},
        Exchange{"FETC:CORR? (@2,7,3,6)", "2.184E+00,9.91E37,9.91E37,9.91E37\n", {}},
        Exchange{"FETCH:CORRECTION? (@2)", "2.184E+00\n", {}},
        Exchange{"FETC:STAT? (@2,3,5,7)", "GOOD,FAILED,OFF,UNCAL\n", {}},
        Exchange{"FETC:STAT? (@2);RAW? (@2);CORR? (@2)", "GOOD;1.25E+01;2.184E+00\n", {}},
        Exchange{"FETC:RAW?",
                 "1.25E+01,9.91E37,9.91E37,-2.5E-01\n",
                 {kStale + "no good reading from 03, 05\""}},
        Exchange{
            "FETC:CORR? 5", "", {"-104,\"Data type error;a channel list such as (@2,3,5:7)\""}},
        Exchange{"FETC:CORR", "", {"-113,\"Undefined header\""}}));

// Every error the language gives, and what happens to the rest of the message.
INSTANTIATE_TEST_SUITE_P(
    Errors, Exchanges,
    testing::Values(
        Exchange{"BOGUS?", "", {"-113,\"Undefined header\""}},
        Exchange{"FET? (@2)", "", {"-113,\"Undefined header\""}},
        Exchange{"FETCHX? (@2)", "", {"-113,\"Undefined header\""}},
        Exchange{"FETC1? (@2)", "", {"-113,\"Undefined header\""}},
        Exchange{"*IDN", "", {"-113,\"Undefined header\""}},
        Exchange{"*RST?", "", {"-113,\"Undefined header\""}},
        Exchange{"SYST:VERS", "", {"-113,\"Undefined header\""}},
        Exchange{"*OPC?;BOGUS;*OPC?", "1\n", {"-113,\"Undefined header\""}},
        Exchange{"*IDN? 5", "", {"-108,\"Parameter not allowed\""}},
        Exchange{"FETC? (@2),(@3);*OPC?", "", {"-108,\"Parameter not allowed\""}},
        Exchange{"*ESE", "", {"-109,\"Missing parameter\""}},
        Exchange{"*ESE abc", "", {"-104,\"Data type error;a number from 0 to 255\""}},
        Exchange{"FETC? 5", "", {"-104,\"Data type error;a channel list such as (@2,3,5:7)\""}},
        Exchange{"*ESE 256;*ESE?", "0\n", {"-222,\"Data out of range;a number from 0 to 255\""}},
        Exchange{"FETC? (@100);*OPC?", "1\n", {"-222,\"Data out of range;address above 99\""}},
        Exchange{"FETC? (@0:99,0:99,0:9)", "", {"-223,\"Too much data;more than 200 addresses\""}},
        Exchange{"FETC? (@2,)", "", {"-102,\"Syntax error;channel list\""}},
        Exchange{"FETC? (@2", "", {"-102,\"Syntax error;unbalanced parentheses\""}},
        Exchange{"FETC? (@2));*OPC?", "", {"-102,\"Syntax error;unbalanced parentheses\""}},
        Exchange{"*ESE 1,,2", "", {"-102,\"Syntax error;empty parameter\""}},
        Exchange{"*ESE \"1;2", "", {"-102,\"Syntax error;string without its closing quote\""}},
        Exchange{"FETC::STAT?", "", {"-102,\"Syntax error\""}},
        Exchange{":", "", {"-102,\"Syntax error\""}}, Exchange{"*", "", {"-102,\"Syntax error\""}},
        Exchange{"1234", "", {"-102,\"Syntax error\""}},
        Exchange{"*OPC?;(@2)", "1\n", {"-102,\"Syntax error\""}},
        Exchange{"FETC?(@2)", "", {"-111,\"Header separator error\""}},
        Exchange{"*IDN?X", "", {"-111,\"Header separator error\""}},
        Exchange{"F\xC3\xA9TC?", "", {"-101,\"Invalid character\""}},
        Exchange{"\x80\xFF", "", {"-101,\"Invalid character\""}},
        Exchange{"*ESE \x7F", "", {"-101,\"Invalid character\""}},
        Exchange{"ROUT:CLOS (@2);OPEN (@2);:ROUT:CLOS? (@2)", "1\n", {kNoControl, kNoControl}},
        Exchange{"SYST:DATE 2026,1,1;*OPC?",
                 "1\n",
                 {"-203,\"Command protected;not offered over the network\""}},
        Exchange{
            "ROUT:SCAN (@2:9)", "", {"-203,\"Command protected;not offered over the network\""}}));

// The status registers of IEEE 488.2, per client.
TEST_F(SessionTest, StatusRegistersFollowTheErrors) {
    // An undefined header counts as a command error, 32 in the event status register. The address
    // above 99 in the next message is an execution error, 16, which makes the 48 read after it.
    EXPECT_EQ(session.execute("BOGUS"), "");
    EXPECT_EQ(session.execute("FETC? (@100)"), "");
    EXPECT_EQ(session.execute("*ESR?"), "48\n"); // command error 32, execution error 16
    EXPECT_EQ(session.execute("*ESR?"), "0\n");  // read and cleared
    EXPECT_EQ(session.execute("*STB?"), "4\n");  // the queue holds the two errors
    // BOGUS abandons the rest of its message, so the *STB? behind it is never answered and the
    // reply is only the 32 of *ESE?. It also sets the command error bit again, which the next
    // queries rely on.
    EXPECT_EQ(session.execute("*ESE 32;*ESE?;BOGUS;*STB?"), "32\n");
    // 36 is 4 for the queue that is not empty plus 32 for the event summary, which shows now that
    // *ESE 32 lets the command error through.
    EXPECT_EQ(session.execute("*STB?"), "36\n"); // and the enabled command error sums up
    // Bit 6 (64) cannot be enabled, so 255 reads back as 255 - 64 = 191. The enabled bits 4 and 32
    // then raise the master summary 64: 4 + 32 + 64 = 100.
    EXPECT_EQ(session.execute("*SRE 255;*SRE?;*STB?"), "191;100\n");
    // *OPC adds bit 0 to the command error still held from the last BOGUS: 32 + 1 = 33.
    EXPECT_EQ(session.execute("*OPC;*ESR?"), "33\n");
    // The three are the two errors from the start of the test and the second BOGUS; reading the
    // status registers took none of them out.
    EXPECT_EQ(session.execute("*RST;SYST:ERR:COUN?"), "3\n"); // *RST leaves the queue
    EXPECT_EQ(session.execute("*CLS;*ESR?;SYST:ERR?;*STB?"), "0;0,\"No error\";0\n");
    EXPECT_EQ(session.execute("*ESE +3.6e1;*ESE?"), "36\n"); // a decimal number, rounded
}

// A 4 KB message that asks for more than a reply may hold: the replies that fit, then -223 and
// nothing more of the message (a message of queries once made a reply of 180 KB).
TEST_F(SessionTest, AReplyIsBounded) {
    const QByteArray query = ":FETC:TIME? (@0:99,0:99)";
    const QByteArray one = session.execute(query).chopped(1);
    const QByteArray message = (query + ';').repeated(4096 / (query.size() + 1));
    ASSERT_LE(message.size(), 4096);
    const QByteArray reply = session.execute(message + "*IDN?");
    const qsizetype fits = kLongestReply / (one.size() + 1);
    EXPECT_EQ(reply, (one + ';').repeated(fits).chopped(1) + '\n');
    EXPECT_LE(reply.size(), kLongestReply);
    EXPECT_EQ(errors(),
              QList<QByteArray>{"-223,\"Too much data;the reply would pass 32768 bytes\""});
}

TEST_F(SessionTest, AFullQueueKeepsTheOldestAndEndsInOverflow) {
    // Twenty errors are more than the queue holds, and none is read in between.
    for (int i = 0; i < 20; ++i)
        session.execute("BOGUS");
    const QList<QByteArray> all = errors();
    // Stops the test here on a mismatch, since back() below needs a list that is not empty. The
    // size also shows that the overflow entry takes the last place instead of being added beyond
    // the capacity.
    ASSERT_EQ(all.size(), ScpiErrorQueue::kCapacity);
    // Leaves out the last entry, which is checked on its own below.
    for (int i = 0; i + 1 < all.size(); ++i)
        EXPECT_EQ(all[i], "-113,\"Undefined header\"");
    EXPECT_EQ(all.back(), "-350,\"Queue overflow\"");
}

TEST_F(SessionTest, AnOverlongMessageIsInputBufferOverrun) {
    // The overlong text itself never reaches execute(): the caller only reports that it dropped a
    // message, and the session queues the error.
    session.inputOverrun();
    EXPECT_EQ(errors(), QList<QByteArray>{"-363,\"Input buffer overrun\""});
}

// A dead probe in every step's FETC? is told once, not every step: -230 comes when a probe
// turns from good (or from unknown to this client) to failed or off since the client last asked.
TEST_F(SessionTest, StaleIsToldWhenAProbeTurnsNotOnEveryQuery) {
    for (int step = 0; step < 20; ++step)
        EXPECT_EQ(session.execute("FETC? (@2,3)"), "1.25E+01,9.91E37\n");
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no good reading from 03\""});
    board.levelRead(Read(2, ReadStatus::Failed, 0, 0ms));
    board.levelRead(Read(3, ReadStatus::Good, 4, 0ms));
    EXPECT_EQ(session.execute("FETC? (@2,3);:FETC? (@2,3)"), "9.91E37,4E+00;9.91E37,4E+00\n");
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no good reading from 02\""});
    // The operator clears 03's box: off, and told once.
    board.pollingSwitched(3, false);
    EXPECT_EQ(session.execute("FETC:STAT? (@3);:FETC? (@3);:FETC? (@3)"), "OFF;9.91E37;9.91E37\n");
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no good reading from 03\""});
    // Another client has its own memory of what it was told.
    ScpiSession other(board, {}, wall);
    EXPECT_EQ(other.execute("FETC? (@3)"), "9.91E37\n");
    EXPECT_EQ(ErrorsOf(other), QList<QByteArray>{kStale + "no good reading from 03\""});
}

// Values that are not numbers, and text from outside, in the reply's terms: never a byte that
// could end or split the line.
TEST(SessionReplies, NumbersAndIdentitiesAsInstrumentsWriteThem) {
    SessionWallClock wall;
    ReadingBoard board;
    ScpiSession session(board, {"maker", "model", "host,7;\n", ""}, wall);
    board.scanEnded({{1, "FT71W \"X\"\\\n\x01\xC3\xA9"}, {2, {}}, {3, "a"}, {4, "b"}});
    board.levelRead(Read(1, ReadStatus::Good, std::numeric_limits<float>::quiet_NaN(), 0ms));
    board.levelRead(Read(2, ReadStatus::Good, std::numeric_limits<float>::infinity(), 0ms));
    board.levelRead(Read(3, ReadStatus::Good, -std::numeric_limits<float>::infinity(), 0ms));
    board.levelRead(Read(4, ReadStatus::Good, std::numeric_limits<float>::max(), 0ms));
    EXPECT_EQ(session.execute("FETC?"), "9.91E37,9.9E37,-9.9E37,3.4028235E+38\n");
    EXPECT_EQ(session.execute("SYST:ERR?"), "0,\"No error\"\n");
    EXPECT_EQ(session.execute("ROUT:CAT?"),
              "1,\"FT71W \"\"X\"\"\\\\\\x0A\\x01\\xC3\\xA9\",2,\"\",3,\"a\",4,\"b\"\n");
    EXPECT_EQ(session.execute("*IDN?"), "maker,model,host_7__,0\n");

    board.levelRead(Read(1, ReadStatus::Good, 0.0f, 0ms));
    board.levelRead(Read(2, ReadStatus::Good, 1e-7f, 0ms));
    board.levelRead(Read(3, ReadStatus::Good, -1234.5f, 0ms));
    EXPECT_EQ(session.execute("FETC? (@1:3)"), "0E+00,1E-07,-1.2345E+03\n");
}

// Before any scan the catalogue is empty: FETC? and ROUT:CAT? answer an empty line; the
// self-test says what is missing.
TEST(SessionReplies, BeforeAScanTheCatalogueIsEmpty) {
    SessionWallClock wall;
    ReadingBoard board;
    StandInProgram program(board);
    ScpiSession session(board, {"m", "m", "s", "1"}, wall, {false, &program});
    EXPECT_EQ(session.execute("FETC?;:ROUT:CAT?;*OPC?"), ";;1\n");
    EXPECT_EQ(session.errorCount(), 0);
    // *TST?: 1 no port open, 2 no scan has run, 4 the program did not answer.
    EXPECT_EQ(session.execute("*TST?"), "2\n");
    program.portOpen = false;
    EXPECT_EQ(session.execute("*TST?"), "3\n");
    program.answers = false;
    board.scanEnded({});
    EXPECT_EQ(session.execute("*TST?"), "5\n");
    ScpiSession alone(board, {"m", "m", "s", "1"}, wall);
    EXPECT_EQ(alone.execute("*TST?"), "5\n");
}

// READ? waits for a read that comes after it asked; an older one does not do.
TEST_F(SessionTest, ReadWaitsForTheNextReadOfEachAddress) {
    session.execute("TRIG:TIM 60");
    {
        WhileWaiting loop(board, [&] {
            board.levelRead(Read(7, ReadStatus::Good, 30, 0ms));
            board.levelRead(Read(2, ReadStatus::Good, 20, 0ms));
        });
        EXPECT_EQ(session.execute("READ? (@2,7,5,6)"), "2E+01,3E+01,9.91E37,9.91E37\n");
    }
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no good reading from 05, 06\""});
    {
        WhileWaiting loop(board, [&] { board.levelRead(Read(3, ReadStatus::Failed, 0, 0ms)); });
        EXPECT_EQ(session.execute("MEAS:EFI? (@3)"), "9.91E37\n");
    }
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no good reading from 03\""});
}

// Fresh means after: a read whose query left before the READ? came does not count, though it
// ends after; the number, the state and the time of one read come together (FETC:ALL?).
TEST_F(SessionTest, FreshMeansTheQueryLeftAfterTheCommand) {
    LevelRead onItsWay = Read(2, ReadStatus::Good, 99, 0ms);
    onItsWay.sequence = 5;
    session.execute("TRIG:TIM 60");
    {
        WhileWaiting loop(board, [&] {
            board.levelRead(onItsWay);
            LevelRead fresh = Read(2, ReadStatus::Good, 20, 0ms);
            fresh.sequence = 6;
            board.levelRead(fresh);
        });
        EXPECT_EQ(session.execute("READ? (@2);:FETC:SEQ? (@2,3,6)"), "2E+01;6,2,0\n");
    }
    EXPECT_EQ(session.execute("FETC:ALL? (@2,3,5,6)"),
              "2E+01,GOOD,6,\"2026-12-15T10:41:07.113Z\","
              "9.91E37,FAILED,2,\"2026-12-15T10:41:06.863Z\","
              "9.91E37,OFF,3,\"2026-12-15T10:40:07.113Z\",9.91E37,NONE,0,\"\"\n");
    EXPECT_EQ(session.errorCount(), 0); // the state says it: no -230 for FETC:ALL?
}

// Within the client's limit, or 9.91E37 and an error: never a reply after the script gave up.
TEST_F(SessionTest, ReadThatGetsNoFreshReadEndsAtTheClientsLimit) {
    EXPECT_EQ(session.execute("TRIG:TIM MIN;:READ? (@2,7)"), "9.91E37,9.91E37\n");
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no fresh read of 02, 07 within 0.100 s\""});
    EXPECT_EQ(session.execute("READ? (@2)"), "9.91E37\n"); // every time it waited in vain
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no fresh read of 02 within 0.100 s\""});
}

// A READ? across a rescan waits for the first read after it.
TEST_F(SessionTest, ReadAcrossARescanGetsTheFirstReadAfterIt) {
    session.execute("TRIG:TIM 60");
    WhileWaiting loop(board, [&] {
        board.scanStarted();
        board.scanEnded({{2, "FT71W 0202"}});
        board.levelRead(Read(2, ReadStatus::Good, 6, 0ms));
    });
    EXPECT_EQ(session.execute("READ? (@2)"), "6E+00\n");
    EXPECT_EQ(session.errorCount(), 0);
}

// INITiate arms: FETCh? and *OPC? wait for reads that come after it, up to the client's limit;
// OPERation bit 4 stands while they wait; *OPC sets its bit once they are in; ABORt disarms.
TEST_F(SessionTest, InitiateArmsAndFetchGivesTheReadsAfterIt) {
    session.execute("TRIG:TIM 60;:INIT;*OPC");
    EXPECT_EQ(session.execute("STAT:OPER:COND?;*ESR?"), "16;0\n");
    {
        WhileWaiting loop(board, [&] {
            board.levelRead(Read(2, ReadStatus::Good, 1, 0ms));
            board.levelRead(Read(3, ReadStatus::Good, 3, 0ms));
            board.levelRead(Read(7, ReadStatus::Good, 7, 0ms));
        });
        EXPECT_EQ(session.execute("*OPC?"), "1\n");
    }
    EXPECT_EQ(session.execute("STAT:OPER:COND?;*ESR?;:STAT:OPER?"), "0;1;16\n");
    EXPECT_EQ(session.execute("FETC?"), "1E+00,3E+00,9.91E37,7E+00\n");
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no good reading from 05\""});

    // Armed again: no read of 02 comes within the limit.
    session.execute("TRIG:TIM MIN;:INIT;*WAI");
    board.levelRead(Read(3, ReadStatus::Good, 4, 0ms));
    EXPECT_EQ(session.execute("FETC? (@2,3)"), "9.91E37,4E+00\n");
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no fresh read of 02 within 0.100 s\""});
    EXPECT_EQ(session.execute("ABOR;:FETC? (@2,3)"), "1E+00,4E+00\n");
    EXPECT_EQ(session.errorCount(), 0);
}

// QUEStionable: a probe without a good read (bit 9), an alarm (bit 10); OPERation: a scan
// (bit 8); each summed up in the status byte (bits 3 and 7) when enabled; the events latch what
// came and went between two looks.
TEST_F(SessionTest, StatusSubsystemFollowsTheProbesTheAlarmsAndTheScans) {
    // The client came before the scan, which left 03 failed and 05 off: an event too.
    EXPECT_EQ(session.execute("STAT:QUES:COND?;:STAT:QUES?;:STAT:OPER:COND?"), "512;512;0\n");
    board.alarmChanged(7, true);
    EXPECT_EQ(session.execute("STAT:QUES:COND?;:STAT:QUES:EVEN?;:STAT:QUES?"), "1536;1024;0\n");
    board.alarmChanged(7, false);
    board.scanStarted();
    EXPECT_EQ(session.execute("STAT:OPER:COND?;:STAT:QUES:COND?;:FETC:STAT? (@2)"), "256;0;SCAN\n");
    board.scanEnded({{2, "FT71W 0202"}});
    board.levelRead(Read(2, ReadStatus::Good, 1, 0ms));
    board.scanStarted(); // a scan that comes and goes between two looks
    board.scanEnded({{2, "FT71W 0202"}});
    board.levelRead(Read(2, ReadStatus::Good, 1, 0ms));
    EXPECT_EQ(session.execute("STAT:OPER:COND?;:STAT:OPER?;:STAT:OPER?"), "0;256;0\n");
    EXPECT_EQ(session.execute("STAT:QUES:COND?;:STAT:QUES?"), "0;512\n");

    EXPECT_EQ(session.execute("*STB?"), "0\n");
    board.pollingSwitched(2, false);
    board.scanStarted();
    EXPECT_EQ(session.execute("STAT:QUES:ENAB 512;ENAB?;:STAT:OPER:ENAB 256;ENAB?;*STB?"),
              "512;256;136\n");
    EXPECT_EQ(session.execute("STAT:PRES;:STAT:QUES:ENAB?;:STAT:OPER:ENAB?;*STB?"), "0;0;0\n");
    EXPECT_EQ(session.execute("STAT:QUES:ENAB 32768"), "");
    EXPECT_EQ(errors(), QList<QByteArray>{"-222,\"Data out of range;a number from 0 to 32767\""});
}

// The control right: only a client that has it switches the polling, through the program's own
// meter switches, all the probes listed or none; the queries are everyone's.
TEST_F(SessionTest, AClientWithTheControlRightSwitchesThePolling) {
    ScpiSession controller(board, {}, wall, {true, &program});
    EXPECT_EQ(controller.execute("ROUT:OPEN (@2,7);:ROUT:CLOS? (@2,7,3)"), "0,0,1\n");
    EXPECT_EQ(controller.execute("ROUT:CLOS (@5);:ROUT:CLOS? (@5);:FETC:STAT? (@2,5)"),
              "1;OFF,FAILED\n");
    using Switch = StandInProgram::Switch;
    EXPECT_EQ(program.switches, (std::vector<Switch>{{{2, 7}, false}, {{5}, true}}));
    EXPECT_EQ(ErrorsOf(controller), QList<QByteArray>{});

    // Not a probe of the scan: nothing is switched at all.
    EXPECT_EQ(controller.execute("ROUT:CLOS (@2,4,6)"), "");
    EXPECT_EQ(controller.execute("ROUT:CLOS"), "");
    EXPECT_EQ(ErrorsOf(controller),
              (QList<QByteArray>{
                  "-222,\"Data out of range;04, 06 not among the probes of the last scan\"",
                  "-109,\"Missing parameter;a channel list such as (@2,3,5:7)\""}));
    program.outcome = RouteOutcome::ScanRunning;
    controller.execute("ROUT:CLOS (@2)");
    program.outcome = RouteOutcome::NoAnswer;
    controller.execute("ROUT:CLOS (@2)");
    EXPECT_EQ(ErrorsOf(controller),
              (QList<QByteArray>{"-221,\"Settings conflict;a scan is running; nothing was "
                                 "switched\"",
                                 "-200,\"Execution error;the console did not take the switch "
                                 "within 1.500 s; nothing was switched\""}));
    EXPECT_EQ(program.switches.size(), 4u);

    // Without the right, or without a program to take it: refused, and nothing reaches it.
    ScpiSession noProgram(board, {}, wall, {true, nullptr});
    session.execute("ROUT:CLOS (@2)");
    noProgram.execute("ROUT:OPEN (@2)");
    EXPECT_EQ(errors(), QList<QByteArray>{kNoControl});
    EXPECT_EQ(ErrorsOf(noProgram), QList<QByteArray>{kNoControl});
    EXPECT_EQ(program.switches.size(), 4u);
}

} // namespace
