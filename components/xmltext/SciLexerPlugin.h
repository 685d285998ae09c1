#pragma once
// The C interface of libscilexer.so, the editing-component plugin that sits
// beside the executable: it links QScintilla, so the component package does
// not. The factory creates the editor as a child widget of `parent` and
// returns it (a QWidget*); the send function passes one editor message with
// its published number and returns its result. The optional pasted function
// gives the text of the paste or drop under way (its length, -1 outside one)
// before the editor converts its line ends. The optional copy-hook setter
// gives the editor a function that sees each text the editor is about to
// put on the clipboard, in the primary selection or into a drag, and may
// give another in its place (its length and `out`; -1 keeps the editor's).
#include <cstdint>

extern "C" {
using TSciLexerCreate = void* (*)(void* parent);
using TSciLexerSend = std::intptr_t (*)(void* editor, unsigned int message, std::uintptr_t wParam,
                                        std::intptr_t lParam);
using TSciLexerPasted = std::intptr_t (*)(void* editor, const char** text);
using TSciLexerCopyHook = std::intptr_t (*)(void* context, const char* text, std::intptr_t length,
                                            int rectangular, const char** out);
using TSciLexerSetCopyHook = void (*)(void* editor, TSciLexerCopyHook hook, void* context);
}

inline constexpr const char* kSciLexerCreateName = "SciLexerCreate";
inline constexpr const char* kSciLexerSendName = "SciLexerSend";
inline constexpr const char* kSciLexerPastedName = "SciLexerPasted";
inline constexpr const char* kSciLexerSetCopyHookName = "SciLexerSetCopyHook";
