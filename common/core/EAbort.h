#pragma once
// The silent abort: thrown to end an operator's action that the operator
// declined to continue. The application's event filter swallows it without a
// box (see KelApplication). The message, when given, says why; it is never shown.
#include <exception>
#include <string>
#include <utility>

class EAbort : public std::exception {
public:
    EAbort() = default;
    explicit EAbort(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override {
        return m_message.empty() ? "Operation aborted" : m_message.c_str();
    }

private:
    std::string m_message; // UTF-8
};
