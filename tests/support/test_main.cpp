/*
 * Runs the linked tests, calling InstallTestTimeLimit after flag parsing, before any test.
 */
#include "TestTimeLimit.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    p9ktest::InstallTestTimeLimit();
    return RUN_ALL_TESTS();
}
