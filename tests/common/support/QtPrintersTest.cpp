// A failing comparison of Qt texts shows the texts.
#include <QString>
#include <gtest/gtest.h>

TEST(QtPrinters, QStringPrintsAsItsText) {
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("Частота, Гц")), "\"Частота, Гц\"");
    EXPECT_EQ(::testing::PrintToString(QString()), "\"\"");
    const std::vector<QString> list{QStringLiteral("a"), QStringLiteral("б")};
    EXPECT_EQ(::testing::PrintToString(list), "{ \"a\", \"б\" }");
}
