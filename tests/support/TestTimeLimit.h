// A time limit for each test of a program that runs many tests in one process
// (CI runs each test program in a few shards rather than a process per test).
#pragma once

namespace p9ktest {

// When P9K_TEST_TIME_LIMIT holds a number of seconds, every test gets that
// long (or the limit P9K_TEST_TIME_LIMITS gives it by name, as
// "Suite.Name=300,Suite.Other=600"); a test still running then ends the
// process group with its name written to stderr, so a hang fails fast and
// says where. P9K_TEST_TIME_SCALE multiplies every limit (the sanitizer tree
// runs slower). Without P9K_TEST_TIME_LIMIT nothing is installed.
void InstallTestTimeLimit();

} // namespace p9ktest
