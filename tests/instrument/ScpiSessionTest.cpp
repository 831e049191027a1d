// The instrument's language from tables: a client's messages against the board of a scan, the
// exact reply bytes and the errors left in the client's queue.
#include "instrument/ScpiSession.h"
#include "instrument/ReadingBoard.h"

#include "ReplyPrinting.h"

#include <QList>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace probe;
using namespace std::chrono_literals;

namespace {

// 2026-12-15T10:41:07.123Z
const WallClock::TimePoint kSessionNow{std::chrono::milliseconds(1797331267123LL)};

class SessionWallClock final : public WallClock {
  public:
    TimePoint now() override { return kSessionNow; }
};

LevelRead Read(int address, ReadStatus status, float value, std::chrono::milliseconds ago) {
    LevelRead read;
    read.ended = kSessionNow - ago;
    read.address = address;
    read.status = status;
    read.value = value;
    return read;
}

// The board after a scan found 02, 03, 05 and 07: 02 and 07 read well, 03 failed, 05 was
// switched off; nothing was read from 06.
class SessionTest : public testing::Test {
  protected:
    explicit SessionTest(std::chrono::milliseconds readLimit = 0ms) : board(readLimit) {
        board.scanEnded(
            {{7, "FT71W 0707"}, {2, "FT71W 0202"}, {3, "FT71W 0303"}, {5, "FT71W 0505"}});
        board.levelRead(Read(2, ReadStatus::Good, 12.5f, 1500ms));
        board.levelRead(Read(3, ReadStatus::Failed, 0, 250ms));
        board.levelRead(Read(5, ReadStatus::Off, 0, 60s));
        board.levelRead(Read(7, ReadStatus::Good, -0.25f, 2ms));
    }

    // The client's queue, emptied: each entry as SYSTem:ERRor? gives it.
    QList<QByteArray> errors() {
        QList<QByteArray> all;
        for (int i = 0; i < 40; ++i) {
            const QByteArray e = session.execute(":SYST:ERR?");
            if (e == "0,\"No error\"\n")
                return all;
            all.append(e.chopped(1));
        }
        ADD_FAILURE() << "the queue never ends";
        return all;
    }

    SessionWallClock wall;
    ReadingBoard board;
    ScpiSession session{board, {"probe-console", "probe-console", "bench-7", "1.0"}, wall};
};

struct Exchange {
    const char* message;
    QByteArray reply;
    QList<QByteArray> errors;
};

void PrintTo(const Exchange& e, std::ostream* os) {
    *os << '"' << QByteArray(e.message).toStdString() << '"';
}

class Exchanges : public SessionTest, public testing::WithParamInterface<Exchange> {};

TEST_P(Exchanges, GiveTheirReplyAndErrors) {
    const Exchange& e = GetParam();
    EXPECT_EQ(session.execute(e.message), e.reply);
    EXPECT_EQ(errors(), e.errors);
}

const QByteArray kIdn = "probe-console,probe-console,bench-7,1.0";
const QByteArray kStale = "-230,\"Data corrupt or stale;";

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
        Exchange{
            "MEAS? (@5);READ? (@6)",
            "9.91E37;9.91E37\n",
            {kStale + "no new good reading from 05\"", kStale + "no new good reading from 06\""}},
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
                 {}}));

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
        Exchange{"ROUT:CLOS (@2)", "", {"-203,\"Command protected;the instrument is read-only\""}},
        Exchange{"SYST:DATE 2026,1,1;*OPC?",
                 "1\n",
                 {"-203,\"Command protected;the instrument is read-only\""}},
        Exchange{"CONF;INIT;ABOR",
                 "",
                 {"-203,\"Command protected;the instrument is read-only\"",
                  "-203,\"Command protected;the instrument is read-only\"",
                  "-203,\"Command protected;the instrument is read-only\""}}));

// The status registers of IEEE 488.2, per client.
TEST_F(SessionTest, StatusRegistersFollowTheErrors) {
    EXPECT_EQ(session.execute("BOGUS"), "");
    EXPECT_EQ(session.execute("FETC? (@100)"), "");
    EXPECT_EQ(session.execute("*ESR?"), "48\n"); // command error 32, execution error 16
    EXPECT_EQ(session.execute("*ESR?"), "0\n");  // read and cleared
    EXPECT_EQ(session.execute("*STB?"), "4\n");  // the queue holds the two errors
    EXPECT_EQ(session.execute("*ESE 32;*ESE?;BOGUS;*STB?"), "32\n");
    EXPECT_EQ(session.execute("*STB?"), "36\n"); // and the enabled command error sums up
    EXPECT_EQ(session.execute("*SRE 255;*SRE?;*STB?"), "191;100\n");
    EXPECT_EQ(session.execute("*OPC;*ESR?"), "33\n");
    EXPECT_EQ(session.execute("*RST;SYST:ERR:COUN?"), "3\n"); // *RST leaves the queue
    EXPECT_EQ(session.execute("*CLS;*ESR?;SYST:ERR?;*STB?"), "0;0,\"No error\";0\n");
    EXPECT_EQ(session.execute("*ESE +3.6e1;*ESE?"), "36\n"); // a decimal number, rounded
}

TEST_F(SessionTest, AFullQueueKeepsTheOldestAndEndsInOverflow) {
    for (int i = 0; i < 20; ++i)
        session.execute("BOGUS");
    const QList<QByteArray> all = errors();
    ASSERT_EQ(all.size(), ScpiErrorQueue::kCapacity);
    for (int i = 0; i + 1 < all.size(); ++i)
        EXPECT_EQ(all[i], "-113,\"Undefined header\"");
    EXPECT_EQ(all.back(), "-350,\"Queue overflow\"");
}

TEST_F(SessionTest, AnOverlongMessageIsInputBufferOverrun) {
    session.inputOverrun();
    EXPECT_EQ(errors(), QList<QByteArray>{"-363,\"Input buffer overrun\""});
}

// Values that are not numbers, and text from outside, in the reply's terms: never a byte that
// could end or split the line.
TEST(SessionReplies, NumbersAndIdentitiesAsInstrumentsWriteThem) {
    SessionWallClock wall;
    ReadingBoard board(0ms);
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

// Before any scan the catalogue is empty: FETC? and ROUT:CAT? answer an empty line.
TEST(SessionReplies, BeforeAScanTheCatalogueIsEmpty) {
    SessionWallClock wall;
    ReadingBoard board(0ms);
    ScpiSession session(board, {"m", "m", "s", "1"}, wall);
    EXPECT_EQ(session.execute("FETC?;:ROUT:CAT?;*OPC?"), ";;1\n");
    EXPECT_EQ(session.errorCount(), 0);
}

// READ? waits for a read that ends after it asked; an older one does not do.
class ReadTest : public SessionTest {
  protected:
    ReadTest() : SessionTest(60s) {}
};

TEST_F(ReadTest, ReadWaitsForTheNextReadOfEachAddress) {
    std::thread loop([&] {
        while (board.waiting() == 0)
            std::this_thread::yield();
        board.levelRead(Read(7, ReadStatus::Good, 30, 0ms));
        board.levelRead(Read(2, ReadStatus::Good, 20, 0ms));
    });
    EXPECT_EQ(session.execute("READ? (@2,7,5,6)"), "2E+01,3E+01,9.91E37,9.91E37\n");
    loop.join();
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no new good reading from 05, 06\""});
}

TEST_F(ReadTest, AFailedReadIsTheNextReadToo) {
    std::thread loop([&] {
        while (board.waiting() == 0)
            std::this_thread::yield();
        board.levelRead(Read(3, ReadStatus::Failed, 0, 0ms));
    });
    EXPECT_EQ(session.execute("MEAS:EFI? (@3)"), "9.91E37\n");
    loop.join();
    EXPECT_EQ(errors(), QList<QByteArray>{kStale + "no new good reading from 03\""});
}

} // namespace
