#pragma once
// Number editors kept consistent with one another (a range's start, stop,
// centre, span and points), one of which takes a value on the keypad: each
// typed digit recomputes the others, and an entry the operator cancels
// (Escape, the keypad's X, Tab, a click elsewhere) puts the whole group back
// as it was before it, the editors with their edited marks and whatever
// their owner derives from them. Recomputing the others from the value given
// back would not do: a centre shown rounded misses the range's ends.
#include <functional>
#include <vector>

class TKelNumEdit;

class CKeypadEntryGroup {
public:
    // Takes what the owner derives from the group (called at the first typed
    // digit); the function it gives back puts that back.
    using KeepState = std::function<std::function<void()>()>;

    // The first step of the owner's change handler, for the reporting
    // editor, one of `group`. True when the report is that of a cancelled
    // keypad entry and the group stands as it was: nothing is to be
    // recomputed from it.
    [[nodiscard]] bool Follow(TKelNumEdit* reporting, const std::vector<TKelNumEdit*>& group,
                              const KeepState& keep = {});
    // An entry taken: nothing is to be put back.
    void Forget();

private:
    struct SKept {
        TKelNumEdit* editor;
        double value;
        bool marked;
    };
    const TKelNumEdit* FTyped = nullptr;
    std::vector<SKept> FKept;
    std::function<void()> FPutBack;
};
