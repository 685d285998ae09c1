#pragma once
// Where the built programs and the source tree are. The paths are read at run
// time (the binary folder from the running test program) so that no compiled
// test depends on the folder it was built in, and ccache can share objects
// between checkouts.

namespace p9ktest {
// The folder of the running program: build/bin, where every built program lies.
const char* BinDir();
// The root of the source tree.
const char* SourceDir();
// build/fakes beside the run tree: the fake libraries only the tests load,
// with fakes/home standing for the folder of an installed VISA library.
const char* FakesDir();
} // namespace p9ktest

#define P9K_BIN_DIR (::p9ktest::BinDir())
#define P9K_SOURCE_DIR (::p9ktest::SourceDir())
#define P9K_FAKES_DIR (::p9ktest::FakesDir())
