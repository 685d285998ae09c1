// The list page's table: one row per segment, and the operator's actions on
// it (new, add, edit, delete, move, tick). Every change in list mode reaches
// the generator through SendListToDevice.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "main/ListEditorForm.h"
#include "main/ScopedFlag.h"
#include "text/NumberText.h"

#include <QAction>
#include <QChar>
#include <QStyle>
#include <algorithm>

namespace {

// "start … stop unit", or only the start when the segment is one point or
// its two values are equal.
QString ListRangeText(const QString& picture, double start, double stop, bool single, const QString& unit) {
    QString text = Torvel::FormatFloat(picture, start);
    if (!single && start != stop)
        text +=
            QStringLiteral(" ") + QChar(0x2026) + QStringLiteral(" ") + Torvel::FormatFloat(picture, stop);
    return text + unit;
}

// The rows come out in ascending order; DeleteLineActionExecute relies on that, both for the
// topmost row and for erasing from the bottom up.
std::vector<int> ListSelectedRows(const TKelListView* view) {
    std::vector<int> rows;
    for (int row = 0; row < view->ItemCount(); ++row)
        if (view->Selected(row))
            rows.push_back(row);
    return rows;
}

} // namespace

void TMain::InstallListHandlers() {
    // The two open actions share one handler, which is why the action is passed along as the
    // sender: OpenListActionExecute compares it with OpenListAction to choose between replacing
    // the table and adding to it.
    const struct {
        QAction* action;
        void (TMain::*handler)(QObject*);
    } bindings[] = {{NewListAction, &TMain::NewListActionExecute},
                    {AddLineAction, &TMain::AddLineActionExecute},
                    {EditLineAction, &TMain::EditLineActionExecute},
                    {DeleteLineAction, &TMain::DeleteLineActionExecute},
                    {UpLineAction, &TMain::UpLineActionExecute},
                    {DownLineAction, &TMain::DownLineActionExecute},
                    {SelAllAction, &TMain::SelAllActionExecute},
                    {DeselAllAction, &TMain::DeselAllActionExecute},
                    {OpenListAction, &TMain::OpenListActionExecute},
                    {OpenListAndAddAction, &TMain::OpenListActionExecute},
                    {SaveListAction, &TMain::SaveListActionExecute}};
    for (const auto& b : bindings) {
        // Copies for the lambda to capture by value: it is called long after this local table is
        // gone.
        QAction* action = b.action;
        const auto handler = b.handler;
        connect(action, &QAction::triggered, this,
                Guarded([this, action, handler] { (this->*handler)(action); }));
    }
    ListLV->OnSelectItem = Guarded(
        [this](TKelListView*, QTreeWidgetItem* item, bool selected) { ListLVSelectItem(item, selected); });
    ListLV->OnItemChecked =
        Guarded([this](TKelListView*, QTreeWidgetItem* item) { ListLVItemChecked(item); });
    ListLV->OnDblClick = Guarded([this](TKelListView*) { ListLVDblClick(); });
}

TListEditorForm* TMain::TheListEditorForm() {
    // The dialog is made when a line is first added or edited, not at start.
    if (!ListEditorForm) {
        ListEditorForm = new TListEditorForm(this);
        UpdateListEditorLimits();
    }
    return ListEditorForm;
}

// A negative row appends, an existing one is rewritten in place, and one past the end is ignored.
// Only the view changes here; the callers keep FListSegments in step. Callers that rewrite many
// rows hold FListViewFilling, so that setting a box is not taken for a tick by the operator.
void TMain::SetListRow(int row, const SListPoint& segment) {
    if (FRestricted || row >= ListLV->ItemCount())
        return;
    if (row < 0) {
        ListLV->AddItem(QString());
        row = ListLV->ItemCount() - 1;
    }
    QTreeWidgetItem* item = ListLV->Item(row);
    // Only a mark of exactly 1 shows as ticked. Any other value shows unticked and stays in the
    // segment as it is.
    ListLV->SetChecked(row, segment.Used == 1);
    TKelListView::SetSubItems(item, {});
    item->setText(0, QString::number(row + 1));
    const bool single = segment.Points == 1;
    // Frequencies are kept in Hz and shown in MHz: 1.5e9 becomes 1500.
    TKelListView::SetSubItems(
        item, {ListRangeText(QStringLiteral("0.#########"), segment.StartFreq * 1e-6, segment.StopFreq * 1e-6,
                             single, _(" МГц")),
               ListRangeText(QStringLiteral("0.##"), segment.StartPow, segment.StopPow, single, _(" дБм")),
               QString::number(segment.Points)});
    // A range is read whole: its column grows to the widest one shown.
    const int padding = 2 * ListLV->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListLV) +
                        2 * ListLV->fontMetrics().averageCharWidth();
    for (int column : {1, 2}) {
        const int needed = ListLV->fontMetrics().horizontalAdvance(item->text(column)) + padding;
        if (ListLV->columnWidth(column) < needed)
            ListLV->setColumnWidth(column, needed);
    }
}

// Works from the view's state, not from the item, so callers pass a null item to refresh the
// actions after the table was emptied. Edit and move need exactly one selected row, delete takes
// several, and new and save depend on there being rows at all.
void TMain::ListLVSelectItem(QTreeWidgetItem* item, bool selected) {
    (void)item;
    const bool on = selected && !FControlsDisabled;
    for (QAction* a : {EditLineAction, UpLineAction, DownLineAction})
        a->setEnabled(on && ListLV->SelCount() == 1);
    for (QAction* a : {DeleteLineAction, SelAllAction, DeselAllAction})
        a->setEnabled(on);
    for (QAction* a : {NewListAction, SaveListAction})
        a->setEnabled(!FControlsDisabled && ListLV->ItemCount() > 0);
}

bool TMain::ConfirmListDiscard() {
    // An empty table has nothing to lose, so it is never asked about, even when marked as
    // modified.
    if (!FListModified || FListSegments.empty())
        return true;
    return KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"), _("Внимание"),
                         MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

void TMain::NewListActionExecute(QObject*) {
    if (!ConfirmListDiscard())
        return;
    FListSegments.clear();
    ListLV->Clear();
    ListLVSelectItem(nullptr, false);
    UpdateListPointsLabel();
    SendListToDevice(true);
}

void TMain::AddLineActionExecute(QObject*) {
    SListPoint segment;
    if (TheListEditorForm()->Execute(segment) != 1)
        return;
    FListModified = true;
    {
        // The row appears before its segment is stored, so the flag holds back an upload that
        // would lack it; the list goes out once, after the push_back.
        CScopedFlag filling(FListViewFilling);
        SetListRow(-1, segment);
    }
    FListSegments.push_back(segment);
    SendListToDevice(true);
    SaveListAction->setEnabled(!FControlsDisabled);
    UpdateListPointsLabel();
}

void TMain::EditLineActionExecute(QObject*) {
    const std::vector<int> rows = ListSelectedRows(ListLV);
    if (rows.empty() || rows.front() >= int(FListSegments.size()))
        return;
    const int row = rows.front();
    // The dialog works on a copy, so a cancelled edit leaves the stored segment untouched. With
    // several rows selected, only the topmost is edited.
    SListPoint segment = FListSegments[row];
    if (TheListEditorForm()->Execute(segment) != 1)
        return;
    FListModified = true;
    FListSegments[row] = segment;
    SetListRow(row, segment);
    UpdateListPointsLabel();
    SendListToDevice(true);
}

void TMain::DeleteLineActionExecute(QObject*) {
    std::vector<int> rows = ListSelectedRows(ListLV);
    if (rows.empty())
        return;
    FListModified = true;
    int next = 0;
    {
        CScopedFlag filling(FListViewFilling);
        // The selection lands on the row above the topmost deleted one: deleting rows 3 and 4
        // selects row 2, and deleting row 0 selects the new row 0.
        next = std::max(rows.front() - 1, 0);
        // Erased from the bottom up so that the remaining indexes stay right: with rows 1 and 3,
        // erasing 1 first would make 3 point at the former row 4.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (*it < int(FListSegments.size()))
                FListSegments.erase(FListSegments.begin() + *it);
        ListLV->Clear();
        for (SListPoint& segment : FListSegments) {
            // What the box shows is what stays: a segment shown unticked is
            // left out from now on.
            segment.Used = segment.Used == 1 ? 1 : 0;
            SetListRow(-1, segment);
        }
    }
    if (!FListSegments.empty() && ListLV->ItemCount() > 0)
        ListLV->SetItemIndex(std::min(next, ListLV->ItemCount() - 1));
    else
        ListLVSelectItem(nullptr, false);
    UpdateListPointsLabel();
    SendListToDevice(true);
}

// Both indexes must be valid rows of FListSegments; the Up and Down handlers check this before
// calling.
void TMain::MoveListRow(int from, int to) {
    FListModified = true;
    std::swap(FListSegments[from], FListSegments[to]);
    {
        // Rewriting the boxes is no tick by the operator: a segment kept but
        // shown unticked keeps its mark, and the list goes out once below.
        CScopedFlag filling(FListViewFilling);
        for (int row = std::min(from, to); row < int(FListSegments.size()); ++row)
            SetListRow(row, FListSegments[row]);
    }
    ListLV->SetItemIndex(-1);
    // The selection follows the moved segment, so that repeating the command moves the same one
    // further.
    ListLV->SetItemIndex(to);
    SendListToDevice(true);
}

void TMain::UpLineActionExecute(QObject*) {
    // This test stops both the first row, which has nowhere to go, and a negative index.
    const int row = ListLV->ItemIndex();
    if (row <= 0 || row >= int(FListSegments.size()))
        return;
    MoveListRow(row, row - 1);
}

void TMain::DownLineActionExecute(QObject*) {
    const int row = ListLV->ItemIndex();
    if (row < 0 || row + 1 >= int(FListSegments.size()))
        return;
    MoveListRow(row, row + 1);
}

void TMain::TickAllListRows(bool ticked) {
    FListModified = true;
    {
        // One upload after all rows, not one per row: a long table of
        // one-point segments would otherwise go out once for every row.
        CScopedFlag filling(FListViewFilling);
        for (int row = 0; row < ListLV->ItemCount(); ++row) {
            // A row already in the wanted state is skipped, its segment included: one marked 2
            // shows unticked, so unticking all rows leaves the 2 in place.
            if (ListLV->Checked(row) == ticked)
                continue;
            ListLV->SetChecked(row, ticked);
            if (row < int(FListSegments.size()))
                FListSegments[row].Used = ticked ? 1 : 0;
        }
    }
    UpdateListPointsLabel();
    SendListToDevice(true);
}

void TMain::SelAllActionExecute(QObject*) {
    TickAllListRows(true);
}

void TMain::DeselAllActionExecute(QObject*) {
    TickAllListRows(false);
}

void TMain::ListLVItemChecked(QTreeWidgetItem* item) {
    // Boxes set by the program while it fills the table end here; whoever set the flag sends the
    // list itself afterwards.
    if (FListViewFilling)
        return;
    const int row = ListLV->RowOf(item);
    if (row >= 0 && row < int(FListSegments.size()))
        FListSegments[row].Used = ListLV->Checked(row) ? 1 : 0;
    UpdateListPointsLabel();
    SendListToDevice(true);
}

void TMain::ListLVDblClick() {
    // Going through the actions keeps their enabled state in force: with two rows selected the
    // edit action is disabled, and triggering it does nothing.
    if (ListLV->SelCount() > 0)
        EditLineAction->trigger();
    else
        AddLineAction->trigger();
}
