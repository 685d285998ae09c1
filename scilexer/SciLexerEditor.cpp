#include "SciLexerEditor.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

QByteArray CSciLexerEditor::fromMimeData(const QMimeData* source, bool& rectangular) const {
    QByteArray text = QsciScintillaBase::fromMimeData(source, rectangular);
    // A rectangular paste goes in line by line: no one insertion holds it.
    m_pasted = rectangular ? QByteArray() : text;
    // The insertion follows at once, in the same event: kept no longer.
    if (!m_clearQueued) {
        m_clearQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_pasted = QByteArray();
            m_clearQueued = false;
        });
    }
    return text;
}

QMimeData* CSciLexerEditor::toMimeData(const QByteArray& text, bool rectangular) const {
    if (m_copyHook) {
        const char* out = nullptr;
        const std::intptr_t n = m_copyHook(m_copyContext, text.constData(), text.size(), rectangular, &out);
        if (n >= 0 && out)
            return QsciScintillaBase::toMimeData(QByteArray(out, qsizetype(n)), rectangular);
    }
    return QsciScintillaBase::toMimeData(text, rectangular);
}

void CSciLexerEditor::contextMenuEvent(QContextMenuEvent* e) {
    // The same menu as the editor's library shows, whose entries reach their
    // commands through a signal this toolkit no longer has: chosen, they did
    // nothing.
    const bool writable = !SendScintilla(SCI_GETREADONLY);
    const bool selected = !SendScintilla(SCI_GETSELECTIONEMPTY);
    QMenu menu(this);
    const auto add = [&](const char* label, unsigned message, bool enabled) {
        QAction* action = menu.addAction(QCoreApplication::translate("ContextMenu", label));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, message] { SendScintilla(message); });
    };
    add("Undo", SCI_UNDO, writable && SendScintilla(SCI_CANUNDO));
    add("Redo", SCI_REDO, writable && SendScintilla(SCI_CANREDO));
    menu.addSeparator();
    add("Cut", SCI_CUT, writable && selected);
    add("Copy", SCI_COPY, selected);
    add("Paste", SCI_PASTE, writable && SendScintilla(SCI_CANPASTE));
    add("Delete", SCI_CLEAR, writable && selected);
    menu.addSeparator();
    add("Select All", SCI_SELECTALL, true);
    menu.exec(e->globalPos());
}
