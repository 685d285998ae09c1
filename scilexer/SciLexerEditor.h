#pragma once
// The editor the plugin creates: QScintilla's, keeping the text of the paste
// or drop being inserted for its owner's check of that insertion (the
// editor's change notices carry no text before a change).
#include <Qsci/qsciscintillabase.h>
#include <QByteArray>

class CSciLexerEditor : public QsciScintillaBase {
public:
    explicit CSciLexerEditor(QWidget* parent) : QsciScintillaBase(parent) {}

    // The text of the paste or drop under way, as read from its data before
    // the editor converts its line ends; null outside one.
    const QByteArray& Pasted() const { return m_pasted; }

protected:
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    mutable QByteArray m_pasted;
    mutable bool m_clearQueued = false;
};
