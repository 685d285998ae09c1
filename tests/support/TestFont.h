#pragma once
// A minimal TrueType font built in memory, whose glyphs have the advance
// widths a test chooses (the outlines are empty). Text measured in it has
// widths known beforehand, so a layout test states its expected values
// without asking the code under test how it measures.
#include <map>
#include <string>

namespace p9ktest {

// The font's bytes (load them with QFontDatabase::addApplicationFontFromData).
// unitsPerEm is 1000: an advance of 500 is half the pixel size. Characters are
// UCS-2 code points; the missing-glyph advance is defaultAdvance.
std::string BuildTestFont(const std::string& family, const std::map<char16_t, int>& advances,
                          int defaultAdvance = 500);

} // namespace p9ktest
