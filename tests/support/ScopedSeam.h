#pragma once
// A seam of the code under test (a clock, a hook, a pause, a function of a
// binding) set for a scope: the value it had is put back on every way out,
// a failed assertion's return and an exception included, so no test leaves
// its stand-in to the tests after it.
#include <functional>
#include <utility>

namespace p9ktest {

// A seam that is a variable: a static member, a function pointer of a
// binding.
//     ScopedValue noPause(TScrollButton::StepDelayMs, 0);
template <class T> class ScopedValue {
public:
    template <class V>
    ScopedValue(T& variable, V&& value)
        : FVariable(variable), FSaved(std::exchange(variable, std::forward<V>(value))) {}
    ~ScopedValue() { FVariable = std::move(FSaved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& FVariable;
    T FSaved;
};

template <class T, class V> ScopedValue(T&, V&&) -> ScopedValue<T>;

// A seam set through a function that returns the value it replaces.
//     ScopedSeam clock(&TKelStatusBar::SetClock, [] { return kNow; });
class ScopedSeam {
public:
    template <class Setter, class V>
    ScopedSeam(Setter set, V&& value)
        : FRestore([set, saved = set(std::forward<V>(value))]() mutable { (void)set(std::move(saved)); }) {}
    ~ScopedSeam() { FRestore(); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    std::function<void()> FRestore;
};

} // namespace p9ktest
