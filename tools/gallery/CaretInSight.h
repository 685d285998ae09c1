#pragma once
// Keeps the caret of the control being typed into in a scroll area's sight:
// after a key that typed or moved the caret the area scrolls as far as the
// caret has moved past its edge. The caret is asked of the focused control,
// so it is followed in any control that tells an input method where its
// caret is, also in one that does not announce each move.
#include <QObject>
#include <QPointer>
#include <QVariant>

class QEvent;
class QScrollArea;
class QWidget;

class CCaretInSight : public QObject {
public:
    // Follows the keys typed into the controls inside `area`; the object
    // lives as long as the area.
    explicit CCaretInSight(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QScrollArea* m_area;
    bool m_queued = false;
    // An input method's text went in since the follow was queued.
    bool m_committed = false;
    // The focused control as the key came, and what it told of its caret
    // and text then.
    QPointer<QWidget> m_focus;
    QVariantList m_before;
};
