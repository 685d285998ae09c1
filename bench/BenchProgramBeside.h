// The path of a program built beside the running benchmark (Kest.dat,
// p9k-sim), for the benchmarks that run whole programs.
#pragma once

#include <climits>
#include <string>
#include <unistd.h>

inline std::string BenchProgramBeside(const char* name) {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + '/' + name;
}
