// Runs a fuzz target over every file of its regression folders, so the inputs
// that once found faults keep being checked by the ordinary test run.
#pragma once

#include <cstddef>
#include <cstdint>

using FuzzTarget = int (*)(const uint8_t* data, size_t size);

// Feeds each regular file below the folders argv[1] .. argv[argc - 1] to the
// target and says how many there were.
int ReplayCorpus(FuzzTarget target, int argc, char** argv);
