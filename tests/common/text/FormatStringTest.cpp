#include "text/FormatString.h"

#include <gtest/gtest.h>

TEST(FormatString, FillsMarkersInOrder) {
    struct Case {
        const char* format;
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%0%0", {"a"}, "aa"},
        {"%0", {"%1", "x"}, "x"},  // a later marker put in by an earlier pass is filled
        {"%1", {"x", "%0"}, "%0"}, // an earlier marker put in later stays
        {"%0", {"%0"}, "%0"},      // a replacement is never searched again
        {"no markers", {"a"}, "no markers"},
        {"%4-%3-%2-%1-%0", {"a", "b", "c", "d", "e"}, "e-d-c-b-a"},
        {"%5 %00", {"a"}, "%5 a0"},
        {"", {}, ""},
        {"Ошибка при открытии файла \"%0\"", {"/tmp/ф.xml"}, "Ошибка при открытии файла \"/tmp/ф.xml\""},
    };
    for (const Case& c : cases) {
        QString a[5];
        for (size_t i = 0; i < c.args.size(); ++i)
            a[i] = QString::fromUtf8(c.args[i]);
        EXPECT_EQ(FormatString(QString::fromUtf8(c.format), a[0], a[1], a[2], a[3], a[4]),
                  QString::fromUtf8(c.expected))
            << c.format;
    }
}
