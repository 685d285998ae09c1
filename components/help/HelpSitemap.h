#pragma once
// The contents and index of a compiled help file: both are "sitemap" pages,
// HTML lists whose entries are <OBJECT type="text/sitemap"> blocks with a
// "Name" and a "Local" parameter, nested by <UL> lists.
#include <QString>
#include <string>
#include <string_view>
#include <vector>

struct SHelpSitemapEntry {
    QString Name;
    // The page inside the help file as written ("main.htm", "a/b.htm#x");
    // empty for a heading without a page.
    std::string Local;
    std::vector<SHelpSitemapEntry> Children;
};

// Reads the entries of a sitemap page (UTF-8, or Latin-1 where it is not).
// Lists nest at most kMaxSitemapDepth deep (deeper ones join that level)
// and at most kMaxSitemapEntries entries are read; anything that is not a
// sitemap entry is skipped.
constexpr int kMaxSitemapDepth = 32;
constexpr std::size_t kMaxSitemapEntries = 100000;
std::vector<SHelpSitemapEntry> ParseHelpSitemap(std::string_view text);
