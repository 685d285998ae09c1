// The simulator's list maximum: what "LIST:FREQuency:POINts? MAX" reports is
// what the frequency and power lists accept.
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace p9ksim {
namespace {

std::string SimListOfValues(size_t count, const char* value) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? ", " : " ") + std::string(value);
    return text;
}

TEST(SimListPoints, TheReportedMaximumIsWhatTheListsTake) {
    const struct {
        const char* name;
        long option; // -1: the default options
        size_t most;
    } rows[] = {{"default", -1, 2501}, {"five", 5, 5}, {"none", 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SimOptions options;
        if (r.option >= 0)
            options.listPoints = static_cast<size_t>(r.option);
        const size_t most = r.most;
        SimFixture sim(options);
        SimLink link(sim.Port());
        EXPECT_EQ(link.Query("SOURce:LIST:FREQuency:POINts? MAX"), std::to_string(most));
        EXPECT_EQ(link.Query("SOURce:LIST:POWer:POINts? MAXimum"), std::to_string(most));
        for (const char* list : {"SOURce:LIST:FREQuency", "SOURce:LIST:POWer"}) {
            const char* value = std::string(list).find("FREQ") != std::string::npos ? "1000000" : "-10";
            if (most > 0) {
                ASSERT_TRUE(link.Write(list + SimListOfValues(most, value)));
                EXPECT_EQ(link.Query("SYSTem:ERRor?"), "+0,\"No error\"");
                EXPECT_EQ(link.Query(std::string(list) + ":POINts?"), std::to_string(most));
            }
            // One more is refused and the list kept.
            const std::string kept = link.Query(std::string(list) + ":POINts?");
            ASSERT_TRUE(link.Write(list + SimListOfValues(most + 1, value)));
            EXPECT_EQ(link.Query("SYSTem:ERRor?").rfind("-223,", 0), 0u);
            EXPECT_EQ(link.Query(std::string(list) + ":POINts?"), kept);
        }
    }
}

} // namespace
} // namespace p9ksim
