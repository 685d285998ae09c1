// A profile list's column text on arbitrary bytes: the reader takes exactly
// the numbers a stream of the "C" locale extracts from the same bytes (a
// comma read as a point), and a count stops where it is told to.
#include "profiles/ProfileListFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<double> ColumnByStream(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<double> out;
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

bool SameNumbers(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::memcmp(&x, &y, sizeof x) == 0 || (x == 0 && y == 0);
           });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<double> want = ColumnByStream(text);
    const std::vector<double> got = CProfileListFile::ParseColumn(std::string_view(text));
    if (!SameNumbers(got, want))
        std::abort();
    const size_t most = size % 4;
    if (CProfileListFile::ParseColumn(std::string_view(text), most).size() != std::min(most, want.size()))
        std::abort();
    return 0;
}
