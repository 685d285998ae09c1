#pragma once
// The silent abort: thrown to end an operator's action that the operator
// declined to continue. The application's event filter swallows it without a
// box (see KelApplication).
#include <exception>

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
