// A test that runs only in a copy of its program that another test of the
// same program (its wrapper) starts for it: on an X server of its own, or
// under a time limit that is to end it. Run any other way it is skipped, and
// says so; the wrapper lifts the skip by naming the test in the copy's
// environment (P9K_WRAPPED_TEST=Suite.Name).
#pragma once
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>

namespace p9ktest {

inline constexpr char kWrappedTestVariable[] = "P9K_WRAPPED_TEST";

// Whether this process is the copy a wrapper started for the running test.
inline bool RunByItsWrapper() {
    const char* named = std::getenv(kWrappedTestVariable);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return named != nullptr && test != nullptr &&
           std::string(test->test_suite_name()) + '.' + test->name() == named;
}

} // namespace p9ktest

// The first statement of such a test.
#define P9K_ONLY_RUN_BY_ITS_WRAPPER(where)                                                                   \
    if (!p9ktest::RunByItsWrapper())                                                                         \
    GTEST_SKIP() << "runs only " where ", in a copy of this program that the test naming it starts"
