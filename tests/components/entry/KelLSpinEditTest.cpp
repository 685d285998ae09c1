// The labelled plain edit box: the caption, the edit box beside it at every
// width, and the alignment it keeps for its host.
#include "entry/KelLSpinEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(KelLSpinEdit, EditBoxStaysBesideTheCaptionAtEveryWidth) {
    QWidget form;
    auto* e = new TKelLSpinEdit(&form);
    e->SetCaption("Частота");
    EXPECT_EQ(e->GetCaption(), "Частота");
    EXPECT_EQ(e->Label()->pos(), QPoint(0, 0));
    for (int width : {300, 120, 40, 0}) {
        e->SetWidth(width);
        EXPECT_EQ(e->GetWidth(), width);
        const QRect box = e->Edit()->geometry();
        EXPECT_GE(box.left(), std::min(e->Label()->width(), width)) << width;
        EXPECT_LE(box.left() + box.width(), width) << width; // never beyond the control
        EXPECT_EQ(box.height(), e->height()) << width;
    }
    // A layout gives it room for the caption and the edit box.
    EXPECT_GE(e->sizeHint().width(), e->Label()->sizeHint().width() + e->Edit()->sizeHint().width());
    EXPECT_GE(e->sizeHint().height(), e->Edit()->sizeHint().height());
    // Without a caption the edit box takes the whole width.
    e->SetCaption(QString());
    e->SetWidth(200);
    EXPECT_EQ(e->Edit()->geometry(), QRect(0, 0, 200, e->height()));
}

TEST(KelLSpinEdit, AlignmentIsKeptForTheHost) {
    TKelLSpinEdit e;
    EXPECT_EQ(e.GetAlign(), alNone);
    e.SetAlign(alClient);
    EXPECT_EQ(e.GetAlign(), alClient);
    EXPECT_EQ(ControlAlign(&e), alClient);
}
