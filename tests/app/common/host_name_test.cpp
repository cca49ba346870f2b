/*
 * Checks isHostNameOrAddress on a table of texts, each with its expected verdict, then checks
 * isHostName's bounds on the length of one label and of a whole name.
 */
#include "common/host_name.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(HostNameTest, AcceptsHostNamesAndAddressesOnly) {
    // These pass: a trailing dot, an underscore, and bare IPv4 or IPv6. These fail: empty text, a
    // leading dash, an empty label, a blank, a control or non-ASCII character, and a bracketed
    // IPv6 address.
    const std::pair<const char*, bool> cases[] = {
        {"example.com", true},
        {"node-1.hk.example.com.", true},
        {"_srv.example.com", true},
        {"localhost", true},
        {"10.0.0.1", true},
        {"::1", true},
        {"2001:db8::8a2e:370:7334", true},
        {"", false},
        {".", false},
        {"-c", false},
        {"-1.2.3.4", false},
        {"--help", false},
        {"host-.example.com", false},
        {"a..b", false},
        {"two words", false},
        {"host;reboot", false},
        {"host\nsecond", false},
        {"bücher.example", false},
        {"[::1]", false},
    };
    for (const auto& [text, expected] : cases) {
        // The streamed text names the failing case.
        EXPECT_EQ(isHostNameOrAddress(QString::fromUtf8(text)), expected) << text;
    }
    // A label of 63 characters passes and one of 64 fails. A single run of 254 characters fails as
    // well.
    EXPECT_TRUE(isHostName(QString(63, u'a') + QStringLiteral(".com")));
    EXPECT_FALSE(isHostName(QString(64, u'a') + QStringLiteral(".com")));
    EXPECT_FALSE(isHostName(QString(254, u'a')));
}

}  // namespace
}  // namespace tolvex
