#include "TestTimeLimit.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace p9ktest {
namespace {

// Written by the listener before the alarm is armed; the handler only writes it out.
char g_message[512];
size_t g_length = 0;

void OnAlarm(int) {
    ssize_t written = write(STDERR_FILENO, g_message, g_length);
    (void)written;
    // The test's children (the program, the simulator, an X server) share the
    // process group and would keep ctest waiting on their output.
    kill(0, SIGKILL);
    _exit(124);
}

unsigned ParseSeconds(const char* text) {
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    return (*end == '\0' && value > 0 && value < 86400) ? static_cast<unsigned>(value) : 0;
}

class TimeLimitListener : public testing::EmptyTestEventListener {
public:
    TimeLimitListener(unsigned seconds, std::string named, unsigned scale)
        : seconds_(seconds), named_(std::move(named)), scale_(scale == 0 ? 1 : scale) {}

private:
    void OnTestStart(const testing::TestInfo& info) override {
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        unsigned limit = LimitOf(name) * scale_;
        int n = std::snprintf(g_message, sizeof g_message,
                              "\n[ TIME OUT ] %s still ran after its %u s limit\n", name.c_str(), limit);
        g_length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof g_message - 1);
        alarm(limit);
    }
    void OnTestEnd(const testing::TestInfo&) override { alarm(0); }

    unsigned LimitOf(const std::string& name) const {
        // "Suite.Name=300,Suite.Other=600"
        size_t at = 0;
        while (at < named_.size()) {
            size_t end = named_.find(',', at);
            if (end == std::string::npos)
                end = named_.size();
            std::string entry = named_.substr(at, end - at);
            size_t eq = entry.find('=');
            if (eq != std::string::npos && entry.compare(0, eq, name) == 0 && eq == name.size()) {
                if (unsigned own = ParseSeconds(entry.c_str() + eq + 1))
                    return own;
            }
            at = end + 1;
        }
        return seconds_;
    }

    unsigned seconds_;
    std::string named_;
    unsigned scale_;
};

} // namespace

void InstallTestTimeLimit() {
    unsigned seconds = ParseSeconds(std::getenv("P9K_TEST_TIME_LIMIT"));
    if (seconds == 0)
        return;
    const char* named = std::getenv("P9K_TEST_TIME_LIMITS");
    // The process leads a group of its own, so that ending it at the limit
    // ends what it started and nothing of the runner that started it.
    setpgid(0, 0);
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    testing::UnitTest::GetInstance()->listeners().Append(
        new TimeLimitListener(seconds, named ? named : "", ParseSeconds(std::getenv("P9K_TEST_TIME_SCALE"))));
}

} // namespace p9ktest
