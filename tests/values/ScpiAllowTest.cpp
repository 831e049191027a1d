// The allow list: which written networks are taken, and which peers each one lets in.
#include "values/ScpiAllow.h"

#include "QStringPrinting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace probe;

namespace {

// A peer as accept() gives it: AF_INET for an IPv4 text, AF_INET6 otherwise.
sockaddr_storage Peer(const char* text) {
    sockaddr_storage peer{};
    auto* four = reinterpret_cast<sockaddr_in*>(&peer);
    if (inet_pton(AF_INET, text, &four->sin_addr) == 1) {
        four->sin_family = AF_INET;
        return peer;
    }
    auto* six = reinterpret_cast<sockaddr_in6*>(&peer);
    six->sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &six->sin6_addr), 1) << text;
    return peer;
}

ScpiAllowList Parsed(const char* text) {
    auto parsed = ScpiAllowList::Parse(QString::fromUtf8(text));
    EXPECT_TRUE(std::holds_alternative<ScpiAllowList>(parsed))
        << text << ": " << std::get<QString>(parsed).toStdString();
    return std::holds_alternative<ScpiAllowList>(parsed) ? std::get<ScpiAllowList>(parsed)
                                                         : ScpiAllowList();
}

TEST(ScpiAllow, PeersInAndOutOfTheNetworks) {
    const struct {
        const char* list;
        const char* peer;
        bool allowed;
    } cases[] = {
        {"", "203.0.113.9", false}, // a blank list names nobody
        {" ", "2001:db8::1", false},
        {"192.168.1.0/24", "192.168.1.77", true},
        {"192.168.1.0/24", "192.168.2.77", false},
        {"192.168.1.0/24", "::ffff:192.168.1.77", true}, // IPv4 through an IPv6 socket
        {"192.168.1.0/24", "::ffff:192.168.2.77", false},
        {"10.1.2.3", "10.1.2.3", true}, // an address alone is itself
        {"10.1.2.3", "10.1.2.4", false},
        {"10.0.0.0/9", "10.127.255.255", true}, // a prefix that is not a whole byte
        {"10.0.0.0/9", "10.128.0.0", false},
        {"192.168.1.0/24,10.1.2.3", "10.1.2.3", true},
        {"0.0.0.0/0", "198.51.100.1", true},
        {"0.0.0.0/0", "2001:db8::1", false}, // IPv4 networks never take IPv6 peers
        {"fd00::/8", "fd12:3456::1", true},
        {"fd00::/8", "fe80::1", false},
        {"[::1]", "::1", true},
        {"::1", "127.0.0.1", false},
        {" 10.1.2.3 , 127.0.0.1/32 ", "127.0.0.1", true},
        // IPv4 written as IPv6 maps: the IPv4 clients it names, through either socket.
        {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", true},
        {"::ffff:127.0.0.1", "127.0.0.2", false},
        {"::ffff:0:0/96", "203.0.113.9", true},
        {"::ffff:0:0/96", "2001:db8::1", false},
        {"[::ffff:10.0.0.0]/104", "10.200.1.2", true},
        {"::ffff:10.0.0.0/104", "11.0.0.1", false},
    };
    for (const auto& c : cases) {
        const sockaddr_storage peer = Peer(c.peer);
        EXPECT_EQ(Parsed(c.list).allows(reinterpret_cast<const sockaddr*>(&peer)), c.allowed)
            << c.list << " / " << c.peer;
    }
}

TEST(ScpiAllow, WhatIsNoNetworkIsRefusedWithTheReason) {
    for (const char* bad :
         {"localhost", "10.1.2.3/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/-1", "10.0.0.0/x",
          "10.1.2", "10.1.2.3,,10.1.2.4", "192.168.1.0/24;10.1.2.3"}) {
        const auto parsed = ScpiAllowList::Parse(QString::fromUtf8(bad));
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << bad;
        EXPECT_TRUE(std::get<QString>(parsed).contains("is not a network of clients")) << bad;
    }
    EXPECT_EQ(Parsed(" 10.1.2.3 , fd00::/8 ").text(), "10.1.2.3,fd00::/8");
}

// A list named nobody until it is given: the allow list's default is every client, the
// control list's nobody; a blank one is nobody, never everyone.
TEST(ScpiAllow, EveryoneUnlessAListIsGivenAndABlankOneIsNobody) {
    const sockaddr_storage peer = Peer("127.0.0.1");
    const auto* address = reinterpret_cast<const sockaddr*>(&peer);
    EXPECT_TRUE(ScpiAllowList().everyone());
    EXPECT_TRUE(ScpiAllowList().allows(address));
    EXPECT_TRUE(ScpiAllowList::Nobody().nobody());
    EXPECT_FALSE(ScpiAllowList::Nobody().allows(address));
    for (const char* blank : {"", "  ", "\t"}) {
        EXPECT_TRUE(Parsed(blank).nobody()) << blank;
        EXPECT_FALSE(Parsed(blank).everyone()) << blank;
    }
    EXPECT_FALSE(Parsed("10.1.2.3").nobody());
    EXPECT_FALSE(ScpiAllowList() == ScpiAllowList::Nobody());
}

} // namespace
