#pragma once
// One way for an operator's action to fail. Every handler the main window
// wires to an action, a control's event or a timer runs inside Guarded: the
// silent abort (EAbort, the operator declined to go on) ends the action
// there, any other exception is shown in the standard exception box, and no
// exception unwinds through Qt's signal delivery or a control's event code.
#include "core/KelApplication.h"

#include <concepts>
#include <utility>

template <class Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)]<class... Args>(
        Args && ... args) requires std::invocable<const Handler&, Args...> {
        try {
            handler(std::forward<Args>(args)...);
        } catch (...) {
            Torvel::HandleCurrentException();
        }
    };
}
