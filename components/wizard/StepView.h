#pragma once
// TStepView: the wizard's tree of steps. Top-level items group sub-items; a
// step is a node without children, counted in tree order from 0. Sub-items
// carry a state picture (1 normal, 2 marked, 3 error). Nodes with children
// are never selected, the up and down keys move past them, and no node
// collapses.
#include "theme/KelStyleManager.h"

#include <QTreeWidget>
#include <functional>

class TStepView : public QTreeWidget, public CThemedObjectInterface {
    Q_OBJECT
public:
    explicit TStepView(QWidget* owner = nullptr);
    ~TStepView() override = default;

    int AddItem(const QString& text);
    // 0, or -1 when there is no top-level item of that index.
    [[nodiscard]] int AddSubItem(int item, const QString& text);
    void AllowStepSelect(bool allow);
    bool StepSelectAllowed() const { return FAllowStepSelect; }
    int CalculateWidth() const;
    void Clear();
    QTreeWidgetItem* GetStepNodeByIndex(int step) const;
    // 0, or -1 when there is no such step (nothing is selected then).
    [[nodiscard]] int SelectStep(int step);
    // The step of the selected node, -1 without one.
    int SelectedStep() const;
    void SetStepError(int step, bool error);
    void SetStepMarked(int step, bool marked);
    // The state picture of a step's node (-1 none).
    int StepState(int step) const;
    // Pictures 1, 2 and 3 of the states; RGB(255,0,255) pixels are transparent.
    void SetImageList(const QList<QPixmap>& pictures);
    void SetColorSet(SThemeColorSet set) override;
    // Tall enough for every node: a shorter tree showed a scroll bar over
    // the end of the steps' names and half a row at its foot.
    QSize minimumSizeHint() const override;

    std::function<void(int step)> OnStepChange;

    QColor FSelColor{228, 240, 252};
    QColor FSelFrameColor{126, 180, 234};
    QColor FSelTextColor{Qt::black};
    QColor FSelColorTo{228, 240, 252};
    QColor FInactiveSelColor;
    QColor FInactiveSelFrameColor{211, 211, 211};
    QColor FInactiveSelTextColor{Qt::black};
    QColor FInactiveSelColorTo;
    QColor FLineColor{Qt::lightGray};
    QColor FTreeColor{Qt::white};
    QColor FFontColor{Qt::black};

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void paintEvent(QPaintEvent* e) override;

private:
    int StepOf(const QTreeWidgetItem* node) const;
    // Nodes in tree order.
    QList<QTreeWidgetItem*> Nodes() const;
    void Select(QTreeWidgetItem* node);

    bool FAllowStepSelect = false;
    bool FKeyMove = false;
    bool FSilent = false;
    QList<QPixmap> FStatePictures;
    // Last: leaves the style manager first when the object goes.
    CThemeSubscription FThemeSubscription{*this};
};
