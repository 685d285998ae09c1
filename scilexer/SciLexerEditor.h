#pragma once
// The editor the plugin creates: QScintilla's, keeping the text of the paste
// or drop being inserted for its owner's check of that insertion (the
// editor's change notices carry no text before a change), and letting its
// owner give the text it puts on the clipboard, in the primary selection or
// into a drag.
#include "xmltext/SciLexerPlugin.h"

#include <Qsci/qsciscintillabase.h>
#include <QByteArray>

class CSciLexerEditor : public QsciScintillaBase {
public:
    explicit CSciLexerEditor(QWidget* parent) : QsciScintillaBase(parent) {}

    // The text of the paste or drop under way, as read from its data before
    // the editor converts its line ends; null outside one.
    const QByteArray& Pasted() const { return m_pasted; }
    // The owner's hook for the texts taken out (none to take them as they are).
    void SetCopyHook(TSciLexerCopyHook hook, void* context) {
        m_copyHook = hook;
        m_copyContext = context;
    }

protected:
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    // Every copy, cut, drag and claim of the primary selection comes here.
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    // The editor's menu of Undo, Redo, Cut, Copy, Paste, Delete and Select All.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TSciLexerCopyHook m_copyHook = nullptr;
    void* m_copyContext = nullptr;
    mutable QByteArray m_pasted;
    mutable bool m_clearQueued = false;
};
