#pragma once
// The exchange every setting handler of the main window makes with the
// instrument: the control's value becomes the stored setting (outside
// restricted mode, where controls hide the settings), a copy is sent and the
// command layer leaves the instrument's answer in it; a differing answer
// replaces the setting and, outside restricted mode, is shown by `show`.
// `send` returns whether the instrument took the exchange; one it did not
// take has been told by the command layer and leaves nothing to show.
// Returns whether the answer differed.
template <class T, class Read, class Send, class Show>
bool ExchangeSetting(bool restricted, T& field, Read read, Send send, Show show) {
    if (!restricted)
        field = read();
    T answer = field;
    if (!send(&answer))
        return false;
    if (answer == field)
        return false;
    field = answer;
    if (!restricted)
        show(answer);
    return true;
}

// For a setting whose control does not show the instrument's answer.
inline constexpr auto kExchangeShowsNothing = [](const auto&) {};
