// One test of this program run on an X server of its own inside a network
// namespace of its own: the keys and clicks xdotool sends reach no other
// server, and the test's peers listen on no other network.
#pragma once
#include "NetNamespace.h"
#include "XvfbServer.h"

#include <QString>
#include <gtest/gtest.h>

namespace p9ktest {

inline void RunInANamespaceOnAnXServer(const char* test) {
    EXPECT_EQ(visatest::RunInNamespace([test] {
                  // The program's test runs in this namespace, beside its X
                  // server, not in a namespace child of its own.
                  qunsetenv("P9K_NETNS_CHILD");
                  RunTestOnScreens(QString::fromLatin1(test), {{"1280x1024x24", "1"}});
              }),
              "");
}

} // namespace p9ktest
