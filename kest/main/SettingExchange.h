#pragma once
// The exchange every setting handler of the main window makes with the
// instrument: the control's value becomes the stored setting (outside
// restricted mode, where controls hide the settings), a copy is sent and the
// command layer leaves the instrument's answer in it; a differing answer
// replaces the setting and, outside restricted mode, is shown by `show`.
// `send` returns whether the instrument took the exchange; one it did not
// take has been told by the command layer. The instrument then still holds
// what it held: the setting goes back to it and, outside restricted mode,
// `restore` shows it in the control, also when the operator ended the action
// at the failure's question.
// Returns whether the setting ends other than the control's value.
template <class T, class Read, class Send, class Show, class Restore>
bool ExchangeSetting(bool restricted, T& field, Read read, Send send, Show show, Restore restore) {
    const T held = field;
    if (!restricted)
        field = read();
    const T chosen = field;
    const auto keepHeld = [&] {
        field = held;
        if (!restricted)
            restore(held);
    };
    T answer = field;
    bool taken = false;
    try {
        taken = send(&answer);
    } catch (...) {
        keepHeld();
        throw;
    }
    if (!taken) {
        keepHeld();
        return held != chosen;
    }
    if (answer == field)
        return false;
    field = answer;
    if (!restricted)
        show(answer);
    return true;
}

// For a control that shows the instrument's answer the way it shows the
// value held after a failed send.
template <class T, class Read, class Send, class Show>
bool ExchangeSetting(bool restricted, T& field, Read read, Send send, Show show) {
    return ExchangeSetting(restricted, field, read, send, show, show);
}

// For a setting whose control does not show the instrument's answer.
inline constexpr auto kExchangeShowsNothing = [](const auto&) {};
