#pragma once
// The C interface of libscilexer.so, the editing-component plugin that sits
// beside the executable: it links QScintilla, so the component package does
// not. The factory creates the editor as a child widget of `parent` and
// returns it (a QWidget*); the send function passes one editor message with
// its published number and returns its result.
#include <cstdint>

extern "C" {
using TSciLexerCreate = void* (*)(void* parent);
using TSciLexerSend = std::intptr_t (*)(void* editor, unsigned int message, std::uintptr_t wParam,
                                        std::intptr_t lParam);
}

inline constexpr const char* kSciLexerCreateName = "SciLexerCreate";
inline constexpr const char* kSciLexerSendName = "SciLexerSend";
