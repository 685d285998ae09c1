// A flag of the calling thread, set while a Scope of its kind lives on it:
// what a caller asks of the sessions it opens or calls further down, where
// no argument reaches (they are reached through the exported functions).
#pragma once

#include "ThreadValue.h"

namespace qevisa {

template <typename Kind> class CThreadFlag {
    using Value = CThreadValue<Kind, bool>;

public:
    class Scope : public Value::Scope {
    public:
        Scope() : Value::Scope(true) {}
    };

    // True while a Scope lives on the calling thread.
    static bool Requested() { return Value::Get(); }
};

} // namespace qevisa
