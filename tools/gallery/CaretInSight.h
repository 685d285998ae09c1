#pragma once
// Keeps the caret of the control being typed into in a scroll area's sight:
// after each key the area scrolls as far as the caret has moved past its
// edge. The caret is asked of the focused control, so it is followed in any
// control that tells an input method where its caret is, also in one that
// does not announce each move.
#include <QObject>

class QEvent;
class QScrollArea;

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
};
