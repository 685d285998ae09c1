#pragma once
// What the text-fit walk needs to know of the package's own controls: the
// texts they paint themselves and the room their own drawing leaves a label.
#include "TextFit.h"
#include "theme/KelStyleManager.h"

#include <functional>
#include <span>

class QWidget;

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

// Runs `body` once for each theme, set through the style manager as a
// program sets it, so that the windows `body` makes come up in it.
void InEachTheme(const std::function<void(const Theme&)>& body);

// The panel visibility form over a control panel of three containers,
// made and handed to `walk`.
void WithPanelVisibilityForm(const std::function<void(QWidget* form)>& walk);

// The walk's options with the package's self-painted texts added.
p9ktest::TextFitOptions PackageTexts();

// A finding still open: a widget path part, the text (empty: any) and the
// start of the problem.
struct OpenFinding {
    const char* where;
    const char* text;
    const char* problem;
};

// The faults of a walk less the findings still open (each named where it is
// listed, with what it waits for); the open ones are printed.
std::vector<p9ktest::TextFitFault> NewFaults(const std::vector<p9ktest::TextFitFault>& faults,
                                             std::span<const OpenFinding> open);

} // namespace themewalk
