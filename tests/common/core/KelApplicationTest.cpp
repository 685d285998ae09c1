// Exceptions reaching the event loop: EAbort is silent, others get the box.
#include "core/EAbort.h"
#include "core/KelApplication.h"
#include "core/KelMessageBox.h"
#include "PromptScript.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace kel_application_test {
using namespace Torvel;

namespace {
void Raise(std::function<void()> f) {
    try {
        f();
    } catch (...) {
        HandleCurrentException();
    }
}
} // namespace

TEST(KelApplication, ExceptionsBecomeTheStandardBox) {
    PromptScript script;
    Raise([] { throw EAbort(); });
    EXPECT_EQ(script.Count(), 0);
    Raise([] { throw std::runtime_error("Нет связи"); });
    ASSERT_EQ(script.Count(), 1);
    EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(script.Last().text, QStringLiteral("Нет связи"));
    EXPECT_EQ(script.Last().icon, PromptIcon::Error);
    Raise([] { throw 42; });
    ASSERT_EQ(script.Count(), 2);
    EXPECT_EQ(script.Last().text, QStringLiteral("Неизвестная ошибка"));
}
} // namespace kel_application_test
