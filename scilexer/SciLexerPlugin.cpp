// libscilexer.so: the editing component of the XML text control, a
// QScintilla editor behind a small C interface.
#include "xmltext/SciLexerPlugin.h"

#include "SciLexerEditor.h"

#include <Qsci/qsciscintillabase.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <utility>

namespace {

// Qt makes an accessibility object for every widget it shows, whether or
// not an assistive tool listens, and the editor's own object counts the
// characters from the document's start to the caret at every caret move
// and repaint: in a document of megabytes that was tens of milliseconds a
// key. While no tool listens an editor gets this plain editable-widget
// object instead; once one starts listening, the plain objects are dropped,
// so that the editor's own, with its text, is made at the next question,
// and every editor sends the change notices the editor's object reports.
class CPlainEditorAccessible : public QAccessibleWidget {
public:
    explicit CPlainEditorAccessible(QWidget* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}
};

QList<QPointer<QWidget>>& PlainAccessibleEditors() {
    static QList<QPointer<QWidget>> editors;
    return editors;
}

QList<QPointer<QsciScintillaBase>>& Editors() {
    static QList<QPointer<QsciScintillaBase>> editors;
    return editors;
}

QAccessibleInterface* PlainEditorAccessibleFactory(const QString& className, QObject* object) {
    if (QAccessible::isActive() || className != QLatin1String("QsciScintillaBase"))
        return nullptr; // the editor's own object (or another factory's)
    auto* editor = qobject_cast<QsciScintillaBase*>(object);
    if (!editor)
        return nullptr;
    PlainAccessibleEditors().removeAll(nullptr);
    PlainAccessibleEditors().append(editor);
    return new CPlainEditorAccessible(editor);
}

class CAccessibilityStart : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (!active)
            return;
        for (const QPointer<QWidget>& editor : std::as_const(PlainAccessibleEditors())) {
            if (!editor)
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
            if (dynamic_cast<CPlainEditorAccessible*>(iface))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
        PlainAccessibleEditors().clear();
        for (const QPointer<QsciScintillaBase>& editor : std::as_const(Editors())) {
            if (!editor)
                continue;
            const long events = editor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
            editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                                  static_cast<unsigned long>(events | QsciScintillaBase::SC_MOD_INSERTTEXT |
                                                             QsciScintillaBase::SC_MOD_DELETETEXT));
        }
    }
};

// After the first editor exists: its library installs its own factory then,
// and the factory installed last is asked first.
void InstallPlainEditorAccessible() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(PlainEditorAccessibleFactory);
    // Lives as long as the program: the plugin is never unloaded. It is kept
    // in the plugin's own storage, since the toolkit's list of observers goes
    // at exit without deleting what it holds.
    static CAccessibilityStart start;
    QAccessible::installActivationObserver(&start);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* SciLexerCreate(void* parent) {
    try {
        auto* editor = new CSciLexerEditor(static_cast<QWidget*>(parent));
        InstallPlainEditorAccessible();
        Editors().removeAll(nullptr);
        Editors().append(editor);
        return static_cast<QWidget*>(editor);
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

__attribute__((visibility("default"))) std::intptr_t SciLexerPasted(void* editor, const char** text) {
    auto* sci = dynamic_cast<CSciLexerEditor*>(static_cast<QWidget*>(editor));
    if (!sci || sci->Pasted().isNull())
        return -1;
    *text = sci->Pasted().constData();
    return sci->Pasted().size();
}

__attribute__((visibility("default"))) void SciLexerSetCopyHook(void* editor, TSciLexerCopyHook hook,
                                                                void* context) {
    if (auto* sci = dynamic_cast<CSciLexerEditor*>(static_cast<QWidget*>(editor)))
        sci->SetCopyHook(hook, context);
}

} // extern "C"
