/*
 * Replaces the platform's context menu on plain text fields with an editing menu of its own. Give
 * is set as the focus mark's text field hook during static initialisation, and puts one filter
 * object on a field it accepts. That object catches the context menu events in eventFilter and
 * hands their position to Show, which builds a fresh menu from the field's state at that moment.
 * Filter, menu and commands all hold the field by raw pointer, which works because filter and menu
 * are its children.
 */
#include "controls/TextFieldMenu.h"

#include "controls/ContextMenuLook.h"
#include "controls/KeyboardMenu.h"
#include "core/Translate.h"
#include "theme/PlainFocusMark.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>

namespace {

// Compares exact meta-objects where qobject_cast would also accept derived classes. A subclass
// with its own Q_OBJECT is refused, while one without the macro reports its base's meta-object and
// passes.
bool IsPlainField(const QWidget* w) {
    const QMetaObject* m = w->metaObject();
    return m == &QLineEdit::staticMetaObject || m == &QPlainTextEdit::staticMetaObject ||
           m == &QTextEdit::staticMetaObject;
}

using TAddEntry = std::function<void(const QString& caption, bool enabled, std::function<void()> command)>;

void AddLineEntries(const TAddEntry& add, QLineEdit* e) {
    const bool writable = !e->isReadOnly();
    const bool selected = e->hasSelectedText();
    // A password's text is not given out.
    const bool shown = e->echoMode() == QLineEdit::Normal;
    add(_("Отменить"), writable && e->isUndoAvailable(), [e] { e->undo(); });
    add(_("Повторить"), writable && e->isRedoAvailable(), [e] { e->redo(); });
    // An entry without a command becomes a separator in Show.
    add({}, false, nullptr);
    add(_("Вырезать"), writable && selected && shown, [e] { e->cut(); });
    add(_("Копировать"), selected && shown, [e] { e->copy(); });
    // Tests for text, so a clipboard that holds just an image leaves this entry disabled.
    add(_("Вставить"), writable && !QGuiApplication::clipboard()->text().isEmpty(), [e] { e->paste(); });
    // Needs no echo mode test, since deleting puts nothing on the clipboard. The selection is
    // required because del() without one would remove the character after the cursor.
    add(_("Удалить"), writable && selected, [e] { e->del(); });
    add({}, false, nullptr);
    add(_("Выделить все"), true, [e] { e->selectAll(); });
}

// QPlainTextEdit and QTextEdit share these calls but no base class with them.
template <class TBox> void AddBoxEntries(const TAddEntry& add, TBox* b) {
    const bool writable = !b->isReadOnly();
    const bool selected = b->textCursor().hasSelection();
    add(_("Отменить"), writable && b->document()->isUndoAvailable(), [b] { b->undo(); });
    add(_("Повторить"), writable && b->document()->isRedoAvailable(), [b] { b->redo(); });
    add({}, false, nullptr);
    add(_("Вырезать"), writable && selected, [b] { b->cut(); });
    add(_("Копировать"), selected, [b] { b->copy(); });
    add(_("Вставить"), writable && b->canPaste(), [b] { b->paste(); });
    // textCursor() returns a copy, but an edit made through the copy still changes the box's
    // document.
    add(_("Удалить"), writable && selected, [b] { b->textCursor().removeSelectedText(); });
    add({}, false, nullptr);
    add(_("Выделить все"), true, [b] { b->selectAll(); });
}

} // namespace

// The search among direct children makes a repeated call harmless: the first call's object is
// found and no second filter is added.
void TTextFieldMenu::Give(QWidget* field) {
    if (!field || !IsPlainField(field) || field->contextMenuPolicy() != Qt::DefaultContextMenu ||
        qobject_cast<QAbstractSpinBox*>(field->parentWidget()) ||
        field->findChild<TTextFieldMenu*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new TTextFieldMenu(field);
}

TTextFieldMenu::TTextFieldMenu(QWidget* field) : QObject(field), FField(field) {
    // The right button's requests arrive at a text box's text area.
    auto* area = qobject_cast<QAbstractScrollArea*>(field);
    QWidget* target = area ? area->viewport() : field;
    // Installed before the keyboard menu's filter, which sees the keys'
    // requests first and sends them on placed under the caret.
    field->installEventFilter(this);
    // A line edit is its own target and already has the filter. A text box needs both, as key
    // requests come to the box and pointer requests to its viewport.
    if (target != field)
        target->installEventFilter(this);
    // The point must be in the target's coordinates. cursorRect() of a text box is relative to the
    // viewport, which is the target there.
    TKeyboardMenu::Install(field, target, [field]() -> QPoint {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
            return plain->cursorRect().bottomLeft();
        if (auto* text = qobject_cast<QTextEdit*>(field))
            return text->cursorRect().bottomLeft();
        // QLineEdit keeps its cursorRect() protected, so the caret is asked for through the public
        // input method query.
        return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft();
    });
}

bool TTextFieldMenu::eventFilter(QObject* watched, QEvent* event) {
    // An owner that sets a menu policy later keeps its own way.
    if (event->type() != QEvent::ContextMenu || FField->contextMenuPolicy() != Qt::DefaultContextMenu)
        return QObject::eventFilter(watched, event);
    Show(static_cast<QContextMenuEvent*>(event)->globalPos());
    event->accept();
    return true;
}

// popup() returns at once, so the menu lives on the heap and deletes itself on closing. Being the
// field's child, it also goes if the field is destroyed while it is open.
void TTextFieldMenu::Show(const QPoint& global) {
    auto* menu = new QMenu(FField);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TAddEntry add = [menu](const QString& caption, bool enabled, std::function<void()> command) {
        if (!command) {
            menu->addSeparator();
            return;
        }
        QAction* a = menu->addAction(caption);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, menu, std::move(command));
    };
    if (auto* line = qobject_cast<QLineEdit*>(FField))
        AddLineEntries(add, line);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(FField))
        AddBoxEntries(add, plain);
    else if (auto* text = qobject_cast<QTextEdit*>(FField))
        AddBoxEntries(add, text);
    GiveOwnersMenuLook(menu, FField);
    menu->popup(global);
}

namespace {
// Every plain text field the focus mark marks takes the menu too.
[[maybe_unused]] const bool textFieldHookSet =
    (TPlainFocusMark::SetTextFieldHook(&TTextFieldMenu::Give), true);
} // namespace
