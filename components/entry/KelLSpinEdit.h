#pragma once
// A labelled plain edit box: the caption label at the top left and a plain
// edit box beside it that takes the rest of the width. Its alignment is kept
// where splitters and hosts read it (SetControlAlign).
#include "controls/KelSplitter.h"

#include <QWidget>

class QLabel;
class QLineEdit;

class TKelLSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TKelLSpinEdit(QWidget* parent = nullptr);

    QString GetCaption() const;
    void SetCaption(const QString& caption);
    TAlign GetAlign() const { return ControlAlign(this); }
    void SetAlign(TAlign align) { SetControlAlign(this, align); }
    virtual int GetWidth() const { return width(); }
    virtual void SetWidth(int w);

    // The caption's width and the edit box's preferred size beside it.
    QSize sizeHint() const override;

    QLabel* Label() const { return FLabel; }
    QLineEdit* Edit() const { return FEdit; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ArrangeControls();
    QLabel* FLabel;
    QLineEdit* FEdit;
};
