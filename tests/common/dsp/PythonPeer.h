#pragma once
// Runs a Python peer (numpy, scipy, scikit-rf, openpyxl, ctypes) under
// /usr/bin/python3 and reads back what it prints. A missing interpreter or
// module fails the test: scripts/deps.sh installs them.
#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace peer {

// The script's standard output; the test fails when it exits non-zero.
// args: further command-line words, already quoted.
inline std::string RunPython(const p9ktest::TempFolder& dir, const std::string& script,
                             const std::string& args = {}) {
    const std::string path = dir.File("peer.py");
    EXPECT_TRUE(p9ktest::WriteFile(path, script));
    const std::string errors = dir.File("peer.err");
    std::string out;
    const int status = p9ktest::RunCommand("/usr/bin/python3 " + p9ktest::ShellQuote(path) + " " + args +
                                               " 2>" + p9ktest::ShellQuote(errors),
                                           &out);
    EXPECT_EQ(status, 0) << "python peer failed:\n" << out << p9ktest::ReadFile(errors);
    return out;
}

// Every word of the text that is a number (Python's repr of floats, "nan",
// "inf" ...), in order; other words are passed over.
inline std::vector<double> Numbers(const std::string& text) {
    std::vector<double> values;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end == word.c_str() + word.size())
            values.push_back(v);
    }
    return values;
}

// Values written one per line with all their digits, for numpy.loadtxt.
inline std::string Lines(const std::vector<double>& values) {
    std::string s;
    char buf[40];
    for (double v : values) {
        std::snprintf(buf, sizeof buf, "%.17g\n", v);
        s += buf;
    }
    return s;
}

} // namespace peer
