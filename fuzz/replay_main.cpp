// The replay program of one fuzz target: replay_<name> <folder>...
#include "ReplayCorpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    return ReplayCorpus(&LLVMFuzzerTestOneInput, argc, argv);
}
