#pragma once
// The message language of gettext (LC_MESSAGES) and LANGUAGE as a test found
// them, given back when the guard goes.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace p9ktest {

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
    MessageLanguageGuard(const MessageLanguageGuard&) = delete;
    MessageLanguageGuard& operator=(const MessageLanguageGuard&) = delete;

private:
    std::optional<std::string> m_language;
    std::string m_messages = "C";
};

} // namespace p9ktest
