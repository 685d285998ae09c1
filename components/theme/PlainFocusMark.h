#pragma once
// The keyboard focus drawn plainly on the platform's own controls in the
// package's windows (push buttons, edit boxes, text boxes, spin boxes,
// check and radio buttons): the platform style marks a focused one with a
// pale frame or not at all. A marked control draws, while it has the focus, a frame two
// pixels wide along its edge in black or white, whichever stands out more
// from its face, its frame and the window around it (at least 3:1 in both
// themes), as the package's own controls do. A text box keeps its text a
// little inside the mark, so that the mark covers none of it. A marked
// plain text field also takes the package's editing menu: the controls'
// layer, above this one, hands in how (SetTextFieldHook).
#include <QMargins>
#include <QObject>

class QAbstractScrollArea;
class QWidget;

class TPlainFocusMark : public QObject {
    Q_OBJECT
public:
    // Marks one control (again is harmless).
    static void Mark(QWidget* control);
    // Marks every platform control of those kinds inside `window`.
    static void MarkAll(QWidget* window);
    // The room between a text box's edge and its text: its frame and, once
    // marked, the room the mark takes.
    static QMargins TextRoom(const QAbstractScrollArea* box);
    // What Mark also does to each control, set once when the library loads.
    using TTextFieldHook = void (*)(QWidget* control);
    static void SetTextFieldHook(TTextFieldHook hook);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static TPlainFocusMark* Instance();
};
