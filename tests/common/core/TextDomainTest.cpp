// The gettext binding: a test catalogue beside the test program holds one
// message whose translation differs from its source text, so both the
// binding of the domain and the lookup of _() are seen to work.
#define P9K_TEXT_DOMAIN "P9kTextCheck"
#include "core/Translate.h"

#include "MessageLanguageGuard.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(TextDomain, BoundCatalogueTranslatesThroughTheMacro) {
    p9ktest::MessageLanguageGuard guard;
    ASSERT_TRUE(QFileInfo::exists(Torvel::ExecutableDir() + "/locale/ru/LC_MESSAGES/P9kTextCheck.mo"));
    Torvel::UseLanguage("ru");
    Torvel::BindTextDomain("P9kTextCheck");
    EXPECT_EQ(_("Проверка перевода"), QStringLiteral("Перевод найден"));
    EXPECT_EQ(Torvel::Translate("P9kTextCheck", "Проверка перевода"), QStringLiteral("Перевод найден"));
    EXPECT_EQ(dgettext_q("P9kTextCheck", "Проверка перевода"), QStringLiteral("Перевод найден"));
    // A text the catalogue does not hold comes back as it stands.
    EXPECT_EQ(_("Нет в каталоге"), QStringLiteral("Нет в каталоге"));
}
