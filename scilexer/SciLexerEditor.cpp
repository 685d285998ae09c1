#include "SciLexerEditor.h"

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
