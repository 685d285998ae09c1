// The gettext binding: a test catalogue beside the test program holds one
// message whose translation differs from its source text, so both the
// binding of the domain and the lookup of _() are seen to work.
#define P9K_TEXT_DOMAIN "P9kTextCheck"
#include "core/Translate.h"

#include <QFileInfo>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// The message language and LANGUAGE as they were, restored at the end.
class MessageLanguageGuard {
public:
    MessageLanguageGuard() {
        if (const char* v = std::getenv("LANGUAGE"))
            m_language = v;
        if (const char* v = std::setlocale(LC_MESSAGES, nullptr))
            m_messages = v;
    }
    ~MessageLanguageGuard() {
        if (m_language)
            setenv("LANGUAGE", m_language->c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, m_messages.c_str());
    }

private:
    std::optional<std::string> m_language;
    std::string m_messages = "C";
};

} // namespace

TEST(TextDomain, BoundCatalogueTranslatesThroughTheMacro) {
    MessageLanguageGuard guard;
    ASSERT_TRUE(QFileInfo::exists(Torvel::ExecutableDir() + "/locale/ru/LC_MESSAGES/P9kTextCheck.mo"));
    Torvel::UseLanguage("ru");
    Torvel::BindTextDomain("P9kTextCheck");
    EXPECT_EQ(_("Проверка перевода"), QStringLiteral("Перевод найден"));
    EXPECT_EQ(Torvel::Translate("P9kTextCheck", "Проверка перевода"), QStringLiteral("Перевод найден"));
    EXPECT_EQ(dgettext_q("P9kTextCheck", "Проверка перевода"), QStringLiteral("Перевод найден"));
    // A text the catalogue does not hold comes back as it stands.
    EXPECT_EQ(_("Нет в каталоге"), QStringLiteral("Нет в каталоге"));
}
