// Assertion reports, log-event subscribers and error texts.
#include "core/Assert.h"
#include "core/EventLogger.h"
#include "core/KelMessageBox.h"
#include "PromptScript.h"

#include <cerrno>
#include <gtest/gtest.h>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace assert_test {
using namespace Torvel;

// The scripted No lets AssertFunction return, so the one recorded request can be compared whole:
// caption, icon, modality, button count and the text with its exact line breaks.
TEST(AssertFunction, BoxShowsFileNameFunctionLineAndExpression) {
    struct Case {
        const char* file;
        const char* shown;
    };
    // The shown name is what follows the last backslash or slash, and a name without an extension
    // gets a trailing dot: "/home/b/src/XMLLibrary" becomes "XMLLibrary.". A bare file name passes
    // unchanged.
    const Case cases[] = {{"C:\\src\\common\\Thread.cpp", "Thread.cpp"},
                          {"/home/b/src/XMLLibrary", "XMLLibrary."},
                          {"KelComboBox.cpp", "KelComboBox.cpp"}};
    for (const Case& c : cases) {
        PromptScript script;
        // The reply must be queued before the assertion runs, and it must be No, since Yes ends
        // the process.
        script.Reply(IDNO);
        AssertFunction("Mar 28 2026", c.file, "CThreadObject::ThreadStart", 105,
                       QStringLiteral("m_hThread==NULL"));
        ASSERT_EQ(script.Count(), 1);
        PromptRequest r = script.Last();
        EXPECT_EQ(r.caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(r.icon, PromptIcon::Error);
        EXPECT_TRUE(r.systemModal);
        EXPECT_EQ(r.buttons.size(), 2u);
        const QString expected =
            QStringLiteral(
                "Во время выполнения программы возникла неизвестная ошибка.\r\n\r\nИнформация об ошибке:\r\n"
                "Файл ") +
            QString::fromUtf8(c.shown) +
            QStringLiteral(
                " (Mar 28 2026), функция CThreadObject::ThreadStart строка 105\r\nm_hThread==NULL\r\n"
                "\r\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш Ctrl-C\r\n\r\n"
                "Прервать выполнение программы?");
        EXPECT_EQ(r.text, expected);
    }
}

namespace {
// Shared by the recorders below in call order, so each test that uses it clears it first.
// Subscriptions outlive a test too, hence the unsubscribing at the end of each.
std::vector<std::pair<QString, int>> g_calls;
int RecordA(const QString& text, void* ctx, short code) {
    g_calls.push_back({QStringLiteral("A:") + text, code});
    (void)ctx;
    return 0;
}
int RecordB(const QString& text, void*, short code) {
    g_calls.push_back({QStringLiteral("B:") + text, code});
    return 0;
}
// Changes the subscriber list from inside a callback, while LogEvent is still going through it.
int SelfRemoving(const QString&, void* ctx, short) {
    g_calls.push_back({QStringLiteral("S"), 0});
    EXPECT_EQ(LogEventUnsubscribe(SelfRemoving, ctx), 0);
    LogEventSubscribe(RecordB, nullptr); // added during the event: not called for it
    return 0;
}
} // namespace

TEST(AssertFunction, DoesNotNotifySubscribersButPAssertDoes) {
    g_calls.clear();
    LogEventSubscribe(RecordA, nullptr);
    PromptScript script;
    // Both AssertFunction and PAssertFunction ask the operator, so two replies are queued.
    script.Reply(IDNO).Reply(IDNO);
    AssertFunction("d", "f.cpp", "F::g", 1, L"expr");
    EXPECT_TRUE(g_calls.empty());
    PAssertFunction("d", "f.cpp", "F::g", 1, QStringLiteral("expr"), "*IDN?");
    ASSERT_EQ(g_calls.size(), 1u);
    // The subscriber's text stops after the expression, without the Ctrl-C hint and the closing
    // question that AssertFunction shows in its box.
    EXPECT_EQ(
        g_calls[0].first,
        QStringLiteral("A:При обработке команды \"*IDN?\" возникла неизвестная ошибка.\r\n\r\nИнформация об "
                       "ошибке:\r\nФайл f.cpp (d), функция F::g строка 1\r\nexpr\r\n"));
    EXPECT_EQ(g_calls[0].second, 0);
    EXPECT_TRUE(script.Last().text.startsWith(QStringLiteral("При обработке команды")));
    EXPECT_EQ(LogEventUnsubscribe(RecordA, nullptr), 0);
}

TEST(AssertFunctionDeathTest, YesEndsTheProcess) {
    // This style runs the test binary anew for the child, which keeps the death test independent
    // of threads already running here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts whatever is printed; what counts is that the child ends with a
    // nonzero status or a signal.
    EXPECT_DEATH(
        {
            PromptScript script;
            script.Reply(IDYES);
            AssertFunction("d", "f.cpp", "F::g", 1, QStringLiteral("x"));
        },
        "");
}

TEST(LogEvent, NewestFirstAndUnsubscribeMostRecentPair) {
    g_calls.clear();
    // Only the address matters: it tells this subscription of RecordA from one with a null
    // context.
    int ctxA = 0;
    LogEventSubscribe(RecordA, &ctxA);
    LogEventSubscribe(RecordB, nullptr);
    LogEvent(QStringLiteral("t"), 7);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].first, QStringLiteral("B:t"));
    EXPECT_EQ(g_calls[1].first, QStringLiteral("A:t"));
    EXPECT_EQ(g_calls[1].second, 7);
    EXPECT_EQ(LogEventUnsubscribe(RecordA, nullptr), -1); // context differs
    EXPECT_EQ(LogEventUnsubscribe(RecordA, &ctxA), 0);
    g_calls.clear();
    LogEvent(QStringLiteral("u"), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].first, QStringLiteral("B:u"));
    EXPECT_EQ(LogEventUnsubscribe(RecordA, &ctxA), -1);
    EXPECT_EQ(LogEventUnsubscribe(RecordB, nullptr), 0);
}

// SelfRemoving subscribed last, so it runs first, removes itself and adds RecordB. RecordA must
// still be reached, which makes two calls, not three.
TEST(LogEvent, SubscriberChangingTheListDuringAnEvent) {
    g_calls.clear();
    LogEventSubscribe(RecordA, nullptr);
    LogEventSubscribe(SelfRemoving, nullptr);
    LogEvent(QStringLiteral("e"), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].first, QStringLiteral("S"));
    EXPECT_EQ(g_calls[1].first, QStringLiteral("A:e"));
    EXPECT_EQ(LogEventUnsubscribe(SelfRemoving, nullptr), -1);
    // The 0 proves that RecordB did join the list during the event, although it was not called.
    EXPECT_EQ(LogEventUnsubscribe(RecordB, nullptr), 0);
    EXPECT_EQ(LogEventUnsubscribe(RecordA, nullptr), 0);
}

TEST(GetErrorMessage, KnownAndUnknownCodes) {
    EXPECT_FALSE(GetErrorMessage(ENOENT).isEmpty());
    // The wording for a known code is not pinned, only that it differs from the fallback text.
    EXPECT_NE(GetErrorMessage(ENOENT), QStringLiteral("Неизвестная ошибка"));
    EXPECT_EQ(GetErrorMessage(99999), QStringLiteral("Неизвестная ошибка"));
    // The largest 32-bit code, which would be -1 as a signed int, must get the fallback as well.
    EXPECT_EQ(GetErrorMessage(0xFFFFFFFFu), QStringLiteral("Неизвестная ошибка"));
    // GetLastErrorMessage takes no code, so errno is set right before the call.
    errno = EACCES;
    EXPECT_EQ(GetLastErrorMessage(), GetErrorMessage(EACCES));
}
} // namespace assert_test
