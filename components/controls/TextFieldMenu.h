#pragma once
// TTextFieldMenu gives a platform text field, a line edit or a text box, the
// package's editing menu in place of the platform's: the entries the
// package's other menus show (Отменить, Повторить, Вырезать, Копировать,
// Вставить, Удалить, Выделить все) in the menu look of its window's theme,
// at the pointer for the right button and under the caret for Shift+F10 and
// the menu key. The platform's menu speaks the language of whatever
// translation the program loaded, if any, and takes no colours of the theme.
#include <QObject>
#include <QPoint>

class QWidget;

class TTextFieldMenu : public QObject {
    Q_OBJECT
public:
    // Gives `field` the menu when it is a plain QLineEdit, QPlainTextEdit or
    // QTextEdit showing the platform's menu; a field of a class of its own, a
    // spin box's edit, a field with a menu policy set or one given already
    // is left as it is. Owned by the field.
    static void Give(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TTextFieldMenu(QWidget* field);
    void Show(const QPoint& global);

    QWidget* FField;
};
