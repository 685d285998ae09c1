#pragma once
// What the text-fit walk needs to know of the package's own controls: the
// texts they paint themselves and the room their own drawing leaves a label.
#include "TextFit.h"
#include "theme/KelStyleManager.h"

namespace themewalk {

struct Theme {
    const char* name;
    EKelTheme theme;
    const char* title;
};

inline constexpr Theme kThemes[] = {
    {"dark", ktDark, "Тёмная тема"},
    {"light", ktLight, "Светлая тема"},
};

// The walk's options with the package's self-painted texts added.
p9ktest::TextFitOptions PackageTexts();

} // namespace themewalk
