// Discovery texts: filter items of a search expression and the records made
// from raw socket instruments' answers, including hostile ones.
#include "DiscoveryText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace discovery_text_test {
using namespace qevisa;

TEST(DiscoveryText, RawAnswersBecomeRecordsOnlyFromTheirOwnAddress) {
    const std::string part = "TCPIP0::10.0.0.7::5025::SOCKET\nVendor\nP9K\n1234\nFREE\n10.0.0.7";
    struct Case {
        std::string answer, sender;
        int index;
        std::string record;
    } cases[] = {
        {"10.0.0.7\t5025\tfree\tP9K 1234", "10.0.0.7", 0, part},
        {"10.0.0.7\t5025\tfree\tP9K 1234\r\n", "10.0.0.7", 0, part},
        {" 10.0.0.7\t5025\tfree\tP9K 1234 ", "10.0.0.7", 0, part},
        {"10.0.0.7\t5025\tfree\tP9K", "10.0.0.7", 2,
         "TCPIP2::10.0.0.7::5025::SOCKET\nVendor\nP9K\nP9K\nFREE\n10.0.0.7"},
        {"169.254.3.4\t5025\tfree\tP9K 1", "169.254.3.4", 1,
         "TCPIP1::169.254.3.4::5025::SOCKET\nVendor\nP9K\n1\nFREE\n169.254.3.4"},
        {"10.0.0.7\t05025\tfree\tP9K 1234", "10.0.0.7", 0, part},
        // Control characters could split fields or records: they become blanks.
        {std::string("10.0.0.7\t5025\tfr\nee\tP9K 12") + '\0' + "3\t4", "10.0.0.7", 0,
         "TCPIP0::10.0.0.7::5025::SOCKET\nVendor\nP9K\n12 3 4\nFR EE\n10.0.0.7"},
        // Another sender, another address, no address at all: dropped.
        {"10.0.0.7\t5025\tfree\tP9K 1234", "10.0.0.8", 0, ""},
        {"10.0.0.7::1::SOCKET\t5025\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"host.example\t5025\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"010.0.0.7\t5025\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"10.0.0.7", "10.0.0.7", 0, ""},
        {"", "10.0.0.7", 0, ""},
        // Ports outside 1 to 65535 or not plain decimal.
        {"10.0.0.7\t0\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"10.0.0.7\t65536\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"10.0.0.7\t50a\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"10.0.0.7\t-5\tfree\tP9K 1", "10.0.0.7", 0, ""},
        {"10.0.0.7\t5025::X\tfree\tP9K 1", "10.0.0.7", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawSocketRecord(c.answer, c.index, c.sender), c.record) << c.answer;
}

TEST(DiscoveryText, FilterItemsSelectRecords) {
    const std::string p9k = "TCPIP0::10.0.0.7::5025::SOCKET\nVendor\nP9K\n1234\nFREE\n10.0.0.7";
    const std::string other = "TCPIP0::10.0.0.9::5025::SOCKET\nVendor\nX7\n1\nFREE\n10.0.0.9";
    struct Case {
        std::string expression;
        std::vector<std::string> items;
        bool p9k, other;
    } cases[] = {
        {"", {""}, true, true},
        {"TCPIP", {""}, true, true},
        {"TCPIP?*", {""}, true, true},
        {"P9K", {"P9K"}, true, false},
        {"p9k", {"p9k"}, true, false},
        {"П9К; P9K", {"П9К", "P9K"}, true, false},
        {"X", {"X"}, false, true},
        {"Q", {"Q"}, false, false},
        {"Q,X7|", {"Q", "X7", ""}, true, true},
        {"VENDOR", {"VENDOR"}, true, true},
        {"Tcpip0::10.0.0.7::5025::Socket", {"Tcpip0::10.0.0.7::5025::Socket"}, true, false},
    };
    for (const auto& c : cases) {
        const auto items = FilterItems(c.expression);
        EXPECT_EQ(items, c.items) << c.expression;
        EXPECT_EQ(MatchesFilter(p9k, items), c.p9k) << c.expression;
        EXPECT_EQ(MatchesFilter(other, items), c.other) << c.expression;
    }
}

TEST(DiscoveryText, HostNamesAndAddresses) {
    for (const char* name : {"gen-1", "gen1.lab.example", "10.0.0.7"})
        EXPECT_TRUE(IsPlainHostName(name)) << name;
    for (const char* name : {"", "a::b", "a b", "a\tb", "a\nb", "-x", ".x", "a/b", "a;b"})
        EXPECT_FALSE(IsPlainHostName(name)) << name;
    for (const char* address : {"0.0.0.0", "10.0.0.7", "255.255.255.255"})
        EXPECT_TRUE(IsDottedIPv4(address)) << address;
    for (const char* address :
         {"", "10.0.0", "10.0.0.7.1", "256.0.0.1", "01.0.0.1", "1..0.1", "1.0.0.1 ", "a.b.c.d"})
        EXPECT_FALSE(IsDottedIPv4(address)) << address;
}
} // namespace discovery_text_test
