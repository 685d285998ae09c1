// libscilexer.so: the editing component of the XML text control, a
// QScintilla editor behind a two-function C interface.
#include "xmltext/SciLexerPlugin.h"

#include <Qsci/qsciscintillabase.h>
#include <QWidget>

extern "C" {

__attribute__((visibility("default"))) void* SciLexerCreate(void* parent) {
    try {
        return static_cast<QWidget*>(new QsciScintillaBase(static_cast<QWidget*>(parent)));
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) std::intptr_t
SciLexerSend(void* editor, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto* widget = static_cast<QWidget*>(editor);
    auto* sci = qobject_cast<QsciScintillaBase*>(widget);
    if (!sci)
        return 0;
    return sci->SendScintilla(message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
}

} // extern "C"
