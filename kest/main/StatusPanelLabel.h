#pragma once
// A panel of the main window's status bar: as wide as its designed width or
// its text, whichever is wider, where the bar has the room; where it has
// not (a large scale on a small screen), the panel gives way down to its
// text, and a text longer than the designed width is cut with "…" and read
// whole in the panel's tip under its title.
#include <QLabel>
#include <QString>

class TStatusPanelLabel : public QLabel {
    Q_OBJECT
public:
    TStatusPanelLabel(int designedWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as painted: the whole text, or its start with "…".
    QString ShownText() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int TextWidth() const;
    int Frame() const;
    int m_designedWidth;
};
