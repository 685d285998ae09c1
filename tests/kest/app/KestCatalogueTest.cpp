// The Russian catalogue of the control program against its sources: xgettext
// reads every source of kest/ as UTF-8 without a complaint, and every text
// passed through _() stands in translations/ru/Kest.po. The template keeps
// its charset, so the catalogue tools read its Russian texts as they are.
#include "TestFiles.h"
#include "TestPaths.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

TEST(KestCatalogue, HoldsEveryTextTheControlProgramTranslates) {
    p9ktest::TempFolder dir;
    const std::string root = p9ktest::ShellQuote(P9K_SOURCE_DIR);
    const std::string pot = p9ktest::ShellQuote(dir.File("kest.pot"));
    const std::string english = "LANGUAGE= LC_ALL=C.UTF-8 ";
    std::string out;
    ASSERT_EQ(p9ktest::RunCommand(
                  "cd " + root + " && find kest -name '*.cpp' -o -name '*.h' | LC_ALL=C sort | " + english +
                      "xgettext --from-code=UTF-8 --language=C++ --keyword=_ -o " + pot + " -f - 2>&1",
                  &out),
              0)
        << out;
    EXPECT_EQ(out, "");

    // msgcmp names each text the catalogue lacks by its line in the template.
    out.clear();
    ASSERT_NE(p9ktest::RunCommand("cd " + root + " && " + english +
                                      "msgcmp --use-untranslated translations/ru/Kest.po " + pot + " 2>&1",
                                  &out),
              -1);
    std::vector<std::string> templ;
    std::istringstream potText(p9ktest::ReadFile(dir.File("kest.pot")));
    for (std::string line; std::getline(potText, line);)
        templ.push_back(line);
    ASSERT_FALSE(templ.empty());
    std::string missing, unreadable;
    std::istringstream report(out);
    for (std::string line; std::getline(report, line);) {
        if (line.find("multibyte") != std::string::npos)
            unreadable += "\n" + line;
        const std::size_t at = line.find(": this message is used but not defined");
        if (at == std::string::npos)
            continue;
        const std::size_t colon = line.rfind(':', at - 1);
        // The line named is the msgstr; the msgid stands above it.
        const std::size_t msgstr = std::stoul(line.substr(colon + 1, at - colon - 1)) - 1;
        std::size_t first = std::min(msgstr, templ.size());
        while (first > 0 && templ[first - 1].rfind("msgid", 0) != 0)
            --first;
        for (std::size_t i = first == 0 ? 0 : first - 1; i < msgstr && i < templ.size(); ++i)
            missing += "\n" + templ[i];
    }
    EXPECT_EQ(unreadable, "");
    EXPECT_EQ(missing, "") << "texts missing from translations/ru/Kest.po";
}
