#include "TestFont.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace p9ktest {
namespace {

// Big-endian writer of one table.
struct Table {
    std::string bytes;
    void U16(unsigned v) {
        bytes += static_cast<char>((v >> 8) & 0xFF);
        bytes += static_cast<char>(v & 0xFF);
    }
    void S16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Zeros(size_t n) { bytes.append(n, '\0'); }
};

uint32_t Checksum(const std::string& data) {
    uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// The largest power of two not above n, and its base-2 logarithm.
std::pair<unsigned, unsigned> FloorPower(unsigned n) {
    unsigned power = 1, log = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log;
    }
    return {power, log};
}

std::string Utf16BE(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

} // namespace

std::string BuildTestFont(const std::string& family, const std::map<char16_t, int>& advances,
                          int defaultAdvance) {
    const unsigned glyphs = static_cast<unsigned>(advances.size()) + 1; // glyph 0: the missing glyph
    int widest = defaultAdvance;
    for (const auto& entry : advances)
        widest = std::max(widest, entry.second);

    std::vector<std::pair<std::string, Table>> tables;
    auto add = [&](const char* tag) -> Table& {
        tables.emplace_back(tag, Table{});
        return tables.back().second;
    };

    Table& os2 = add("OS/2");
    os2.U16(3);              // version
    os2.S16(defaultAdvance); // xAvgCharWidth
    os2.U16(400);            // usWeightClass
    os2.U16(5);              // usWidthClass
    os2.U16(0);              // fsType
    os2.Zeros(10 * 2);       // sub- and superscript, strikeout
    os2.S16(0);              // sFamilyClass
    os2.Zeros(10);           // panose
    os2.Zeros(16);           // ulUnicodeRange1-4
    os2.bytes += "P9KT";     // achVendID
    os2.U16(0x40);           // fsSelection: regular
    os2.U16(advances.empty() ? 0x20 : advances.begin()->first);
    os2.U16(advances.empty() ? 0x20 : advances.rbegin()->first);
    os2.S16(800);  // sTypoAscender
    os2.S16(-200); // sTypoDescender
    os2.S16(0);    // sTypoLineGap
    os2.U16(800);  // usWinAscent
    os2.U16(200);  // usWinDescent
    os2.U32(1);    // ulCodePageRange1: Latin 1
    os2.U32(0);    // ulCodePageRange2
    os2.S16(500);  // sxHeight
    os2.S16(700);  // sCapHeight
    os2.U16(0);    // usDefaultChar
    os2.U16(0x20); // usBreakChar
    os2.U16(1);    // usMaxContext

    Table& cmap = add("cmap");
    const unsigned segments = static_cast<unsigned>(advances.size()) + 1;
    cmap.U16(0); // version
    cmap.U16(1); // one encoding table
    cmap.U16(3); // Windows
    cmap.U16(1); // Unicode BMP
    cmap.U32(12);
    cmap.U16(4);                 // format
    cmap.U16(16 + segments * 8); // length
    cmap.U16(0);                 // language
    cmap.U16(segments * 2);
    const auto [power, log] = FloorPower(segments);
    cmap.U16(power * 2);
    cmap.U16(log);
    cmap.U16(segments * 2 - power * 2);
    for (const auto& entry : advances)
        cmap.U16(entry.first); // endCode
    cmap.U16(0xFFFF);
    cmap.U16(0); // reservedPad
    for (const auto& entry : advances)
        cmap.U16(entry.first); // startCode
    cmap.U16(0xFFFF);
    unsigned glyph = 1;
    for (const auto& entry : advances)
        cmap.U16((glyph++ - entry.first) & 0xFFFF); // idDelta
    cmap.U16(1);
    for (unsigned i = 0; i < segments; ++i)
        cmap.U16(0); // idRangeOffset

    Table& glyf = add("glyf");
    glyf.Zeros(4); // every glyph is empty (loca gives each zero length)

    Table& head = add("head");
    head.U32(0x00010000);
    head.U32(0x00010000);
    head.U32(0); // checkSumAdjustment, set below
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(1000); // unitsPerEm
    head.Zeros(16); // created, modified
    head.S16(0);
    head.S16(-200);
    head.S16(widest);
    head.S16(800);
    head.U16(0); // macStyle
    head.U16(8); // lowestRecPPEM
    head.S16(2);
    head.S16(0); // short loca offsets
    head.S16(0);

    Table& hhea = add("hhea");
    hhea.U32(0x00010000);
    hhea.S16(800);
    hhea.S16(-200);
    hhea.S16(0);
    hhea.U16(static_cast<unsigned>(widest));
    hhea.S16(0);
    hhea.S16(0);
    hhea.S16(widest);
    hhea.S16(1);
    hhea.S16(0);
    hhea.S16(0);
    hhea.Zeros(8);
    hhea.S16(0);
    hhea.U16(glyphs); // numberOfHMetrics

    Table& hmtx = add("hmtx");
    hmtx.U16(static_cast<unsigned>(defaultAdvance));
    hmtx.S16(0);
    for (const auto& entry : advances) {
        hmtx.U16(static_cast<unsigned>(entry.second));
        hmtx.S16(0);
    }

    Table& loca = add("loca");
    for (unsigned i = 0; i <= glyphs; ++i)
        loca.U16(0);

    Table& maxp = add("maxp");
    maxp.U32(0x00010000);
    maxp.U16(glyphs);
    maxp.Zeros(4 * 2);
    maxp.U16(2); // maxZones
    maxp.Zeros(8 * 2);

    Table& name = add("name");
    const std::pair<unsigned, std::string> names[] = {
        {1, family}, {2, "Regular"}, {4, family + " Regular"}, {6, "P9KTestFont"}};
    const unsigned count = sizeof names / sizeof names[0];
    name.U16(0);
    name.U16(count);
    name.U16(6 + 12 * count);
    std::string strings;
    for (const auto& [id, text] : names) {
        const std::string wide = Utf16BE(text);
        name.U16(3);
        name.U16(1);
        name.U16(0x0409);
        name.U16(id);
        name.U16(static_cast<unsigned>(wide.size()));
        name.U16(static_cast<unsigned>(strings.size()));
        strings += wide;
    }
    name.bytes += strings;

    Table& post = add("post");
    post.U32(0x00030000);
    post.U32(0);
    post.S16(-100);
    post.S16(50);
    post.Zeros(5 * 4);

    // Directory (tags are added in sorted order), then the tables, each padded to four bytes.
    Table font;
    const unsigned tableCount = static_cast<unsigned>(tables.size());
    const auto [tablePower, tableLog] = FloorPower(tableCount);
    font.U32(0x00010000);
    font.U16(tableCount);
    font.U16(tablePower * 16);
    font.U16(tableLog);
    font.U16(tableCount * 16 - tablePower * 16);
    uint32_t offset = 12 + 16 * tableCount;
    size_t headOffset = 0;
    std::string body;
    for (auto& [tag, table] : tables) {
        font.bytes += tag;
        font.U32(Checksum(table.bytes));
        font.U32(offset);
        font.U32(static_cast<uint32_t>(table.bytes.size()));
        if (tag == "head")
            headOffset = offset;
        std::string padded = table.bytes;
        padded.append((4 - padded.size() % 4) % 4, '\0');
        body += padded;
        offset += static_cast<uint32_t>(padded.size());
    }
    font.bytes += body;
    const uint32_t adjustment = 0xB1B0AFBAu - Checksum(font.bytes);
    for (int k = 0; k < 4; ++k)
        font.bytes[headOffset + 8 + k] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
    return font.bytes;
}

} // namespace p9ktest
