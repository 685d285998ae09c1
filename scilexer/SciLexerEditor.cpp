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
