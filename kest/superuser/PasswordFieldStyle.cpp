#include "superuser/PasswordFieldStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyleFactory>

void TPasswordFieldStyle::Apply(QLineEdit* field) {
    // One style for every field, made from the application's own and freed
    // with the application (after the fields).
    static QPointer<TPasswordFieldStyle> shared;
    if (!shared) {
        shared = new TPasswordFieldStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(QCoreApplication::instance());
    }
    field->setStyle(shared);
    field->installEventFilter(shared);
}

int TPasswordFieldStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                   QStyleHintReturn* returnData) const {
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool TPasswordFieldStyle::eventFilter(QObject* watched, QEvent* event) {
    // The line edit would remove the selection and copy nothing.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cut)) {
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    return QProxyStyle::eventFilter(watched, event);
}
