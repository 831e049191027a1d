// Channel lists as instruments write them, and the listen address of --scpi.
#include "instrument/ChannelList.h"
#include "values/ScpiListen.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Runs ParseChannelList and ParseScpiListen over tables of texts, and TakeScpiOption over short
// word lists. Both parsers return a variant of a value or a refusal, so the parameterized tests
// let the table row decide which alternative must be there before they read it. The option test
// makes its calls in sequence on the same words, listen and error variables, so each call starts
// from what the one before left.
struct ListCase {
    const char* text;
    std::vector<int> addresses; // when it parses
    // The default lets a row that parses leave the code out; in a row with an error the addresses
    // stay empty and are not compared.
    ScpiCode error = ScpiCode::NoError;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListCase; without it a failing row is shown as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.text;
}

class ChannelLists : public testing::TestWithParam<ListCase> {};

TEST_P(ChannelLists, ParseToTheirAddressesOrTheirError) {
    const ListCase& c = GetParam();
    const auto parsed = ParseChannelList(c.text);
    if (c.error == ScpiCode::NoError) {
        // ASSERT rather than EXPECT: std::get on the wrong alternative throws, so the test has to
        // stop here.
        ASSERT_TRUE(std::holds_alternative<std::vector<int>>(parsed));
        EXPECT_EQ(std::get<std::vector<int>>(parsed), c.addresses);
    } else {
        ASSERT_TRUE(std::holds_alternative<ScpiError>(parsed));
        EXPECT_EQ(std::get<ScpiError>(parsed).code, c.error);
    }
}

// Both ends are included. With from above to the result is empty, so a descending list needs
// another way.
std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int a = from; a <= to; ++a)
        r.push_back(a);
    return r;
}

// Up and down again.
std::vector<int> UpAndDown(int from, int to) {
    std::vector<int> up = Range(from, to);
    // A copy, because a vector must not insert a range of its own elements. The turning point
    // stands twice: 0 to 2 gives 0, 1, 2, 2, 1, 0.
    std::vector<int> r = up;
    r.insert(r.end(), up.rbegin(), up.rend());
    return r;
}

// Order and repeats are kept. 200 addresses still parse, while 201 are TooMuchData. A number too
// long for 64 bits counts as out of range, not as a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelLists,
    testing::Values(
        ListCase{"(@2)", {2}}, ListCase{"(@2,3,5:7)", {2, 3, 5, 6, 7}},
        ListCase{"(@7:5)", {7, 6, 5}}, ListCase{"(@ 2 , 5 : 7 )", {2, 5, 6, 7}},
        ListCase{"(@0,99)", {0, 99}}, ListCase{"(@2,2)", {2, 2}}, ListCase{"(@007)", {7}},
        ListCase{"(@0:99,99:0)", UpAndDown(0, 99)}, ListCase{"(@)", {}, ScpiCode::SyntaxError},
        ListCase{"(@2,)", {}, ScpiCode::SyntaxError}, ListCase{"(@,2)", {}, ScpiCode::SyntaxError},
        ListCase{"(@2:)", {}, ScpiCode::SyntaxError},
        ListCase{"(@2:3:4)", {}, ScpiCode::SyntaxError},
        ListCase{"(@a)", {}, ScpiCode::SyntaxError}, ListCase{"(@2)x", {}, ScpiCode::SyntaxError},
        ListCase{"(@2", {}, ScpiCode::SyntaxError}, ListCase{"(2)", {}, ScpiCode::SyntaxError},
        ListCase{"(@-1)", {}, ScpiCode::SyntaxError}, ListCase{"(@1.5)", {}, ScpiCode::SyntaxError},
        ListCase{"(@100)", {}, ScpiCode::DataOutOfRange},
        ListCase{"(@5:100)", {}, ScpiCode::DataOutOfRange},
        ListCase{"(@99999999999999999999)", {}, ScpiCode::DataOutOfRange},
        ListCase{"(@0:99,0:99,0)", {}, ScpiCode::TooMuchData}));

struct ListenCase {
    const char* value;
    const char* text; // ListenText; null: refused
    bool loopback = false;
};

void PrintTo(const ListenCase& c, std::ostream* os) {
    *os << '"' << c.value << '"';
}

class ListenValues : public testing::TestWithParam<ListenCase> {};

// Without an address only this machine can reach the server.
TEST_P(ListenValues, ReadAsAnAddressAndAPort) {
    const ListenCase& c = GetParam();
    const auto parsed = ParseScpiListen(QString::fromUtf8(c.value));
    if (!c.text) {
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_TRUE(std::get<QString>(parsed).startsWith("--scpi takes [ADDRESS:]PORT"));
        return;
    }
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // does hold the QString.
    ASSERT_TRUE(std::holds_alternative<ScpiListen>(parsed))
        << std::get<QString>(parsed).toStdString();
    const ScpiListen& listen = std::get<ScpiListen>(parsed);
    EXPECT_EQ(ListenText(listen), c.text);
    EXPECT_EQ(IsLoopback(listen), c.loopback);
    // The notice must be empty exactly for loopback addresses.
    EXPECT_EQ(ListenNotice(listen).isEmpty(), c.loopback);
}

// The port limits are tried on both sides: 1 and 65535 pass, 0 and 65536 are refused. An IPv6
// address needs its brackets, and a host name is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ListenValues,
    testing::Values(
        ListenCase{"5025", "127.0.0.1:5025", true}, ListenCase{"1", "127.0.0.1:1", true},
        ListenCase{"127.0.0.2:65535", "127.0.0.2:65535", true},
        ListenCase{"0.0.0.0:5025", "0.0.0.0:5025", false},
        ListenCase{"192.168.1.5:5025", "192.168.1.5:5025", false},
        ListenCase{"[::1]:5025", "[::1]:5025", true}, ListenCase{"[::]:5025", "[::]:5025", false},
        ListenCase{"", nullptr}, ListenCase{"0", nullptr}, ListenCase{"65536", nullptr},
        ListenCase{"+5025", nullptr}, ListenCase{" 5025", nullptr}, ListenCase{"abc", nullptr},
        ListenCase{"1.2.3:5025", nullptr}, ListenCase{"localhost:5025", nullptr},
        ListenCase{":5025", nullptr}, ListenCase{"1.2.3.4:", nullptr}, ListenCase{"[::1]", nullptr},
        ListenCase{"::1:5025", nullptr}, ListenCase{"[::1]5025", nullptr}));

TEST(ScpiOption, IsTakenOutOfTheWordsOnce) {
    QStringList words{"COMM=2", "--scpi", "0.0.0.0:5025", "02"};
    std::optional<ScpiListen> listen;
    QString error;
    ASSERT_TRUE(TakeScpiOption(words, listen, error));
    EXPECT_EQ(words, QStringList({"COMM=2", "02"}));
    ASSERT_TRUE(listen);
    EXPECT_EQ(ListenText(*listen), "0.0.0.0:5025");

    words = {"--scpi=5025"};
    ASSERT_TRUE(TakeScpiOption(words, listen, error));
    EXPECT_TRUE(words.isEmpty());
    EXPECT_EQ(ListenText(*listen), "127.0.0.1:5025");

    // listen still holds the address from the call before, so this shows that words without the
    // option succeed and clear it.
    words = {"02"};
    ASSERT_TRUE(TakeScpiOption(words, listen, error));
    EXPECT_FALSE(listen);

    struct Refused {
        QStringList words;
        QString error;
    };
    // An empty error means that only the start of the message is checked. In the third row COMM=2
    // is taken as the option's value and refused as such.
    for (const Refused& r : {Refused{{"--scpi"}, "--scpi needs a port: --scpi [ADDRESS:]PORT"},
                             Refused{{"--scpi", "1", "--scpi=2"}, "--scpi is given twice"},
                             Refused{{"--scpi", "COMM=2"}, ""}, Refused{{"--scpi="}, ""}}) {
        words = r.words;
        EXPECT_FALSE(TakeScpiOption(words, listen, error)) << r.words.join(' ').toStdString();
        if (!r.error.isEmpty())
            EXPECT_EQ(error, r.error);
        else
            EXPECT_TRUE(error.startsWith("--scpi takes")) << error.toStdString();
    }
}

} // namespace
