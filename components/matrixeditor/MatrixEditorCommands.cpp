// The commands of the matrix editor frame: open, save, row moves, insert,
// delete, clear, segments; typing, the Enter key and the key filter.
#include "core/FileDialogFilter.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "entry/KelNumEdit.h"
#include "entry/KelSpinEdit.h"
#include "matrixeditor/AdvStringGridKelEditor.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrixeditor/MatrixClipboard.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "matrix/MatrixFile.h"
#include "matrixeditor/MatrixGrid.h"
#include "text/FloatToStrF.h"
#include "text/FormatString.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QScreen>
#include <cmath>

namespace {

// A cell read as a number: empty reads as `empty`, a text that is no number as 0.
double MatrixCellOr(const QString& text, double empty) {
    if (text.isEmpty())
        return empty;
    return IsMatrixCellNumber(text) ? StrToDouble(text) : 0.0;
}

// The chosen file of an open or save dialog; empty when cancelled.
QString MatrixFileDialog(QWidget* parent, Torvel::PromptKind kind, const QString& caption, const QString& dir,
                         const QString& vclFilter, const QString& defaultExt = QString()) {
    Torvel::PromptRequest r;
    r.kind = kind;
    r.parent = parent;
    r.caption = caption;
    r.directory = dir;
    r.filter = VclFilterToQt(vclFilter);
    if (!defaultExt.isEmpty())
        r.defaultSuffixes = QStringList{defaultExt};
    const Torvel::PromptReply reply = Torvel::Prompt(r);
    return reply.files.isEmpty() ? QString() : reply.files.first();
}

void MatrixErrorBox(const QString& text) {
    KelMessageBox(nullptr, text, _("Ошибка"), MB_OK | MB_ICONERROR);
}

} // namespace

// ---- Files ----

void TFrameEditMatrix::ActionSaveExecute() {
    // Turns the pane's text into comment lines for the file: "a" and "b" on two lines become "! a"
    // and "! b". CR LF becomes LF first, or a CR would stay before each inserted mark. An empty
    // pane gives an empty header, without a lone mark.
    QString header = TrimChars(LabelInfo->text(), QStringLiteral(" \t\r\n"));
    if (!header.isEmpty()) {
        header.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        header.replace(QStringLiteral("\n"), QStringLiteral("\n! "));
        header.prepend(QStringLiteral("! "));
    }
    for (;;) {
        const QString ext = TrimLeftChars(FDefaultExt, QStringLiteral("."));
        QString name = MatrixFileDialog(this, Torvel::PromptKind::SaveFile, _("Сохранить данные в файл"),
                                        FInitialDir, FSaveFilter, ext);
        if (name.isEmpty())
            return;
        // With the default extension "txt" the name "data" becomes "data.txt", while "data.csv" is
        // kept as typed.
        if (!ext.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QLatin1Char('.') + ext;
        bool ok = false;
        if (OnSave)
            OnSave(name, ok);
        else
            ok = SaveCustomMatrixToFile(this, name, header, 0) == 0;
        if (ok) {
            SetFileName(name);
            return;
        }
        MatrixErrorBox(_("Ошибка при создании файла"));
    }
}

void TFrameEditMatrix::ActionOpenExecute() {
    const QString name = MatrixFileDialog(this, Torvel::PromptKind::OpenFile, _("Открыть данные из файла"),
                                          FInitialDir, FOpenFilter);
    if (name.isEmpty() || !OnOpen)
        return;
    QString info;
    bool ok = false;
    OnOpen(name, info, ok);
    // A failed read stops here: the file name and the comment pane keep their old content, and
    // this method shows no message.
    if (!ok)
        return;
    UpdateRowNumbers();
    SetFileName(name);
    SetInfo(RemoveExclamationsW(info));
    SelectCell(0, 0);
}

// ---- Row commands ----

void TFrameEditMatrix::ActionMoveUpExecute() {
    // Moves a block up by taking the row above it and putting it below the block. With rows 3 to 5
    // selected, row 2 goes to place 5 and the block then stands at 2 to 4, still selected. Row 0
    // holds the titles and the last grid row is the empty trailing row, so neither may take part.
    int top = 0, bottom = 0;
    StringGrid->SelectionRows(top, bottom);
    const int firstVisible = StringGrid->TopRow();
    StringGrid->setUpdatesEnabled(false);
    const int trailing = GridRows() - 1;
    const int cur = StringGrid->Row(), col = StringGrid->Col();
    if (top == bottom) {
        if (cur > 1 && cur < trailing) {
            MoveGridRow(cur, cur - 1);
            StringGrid->SetCursor(col, cur - 1);
        }
    } else if (top > 1) {
        // The trailing row stays last: the block is cut to the table rows.
        bottom = std::min(bottom, trailing - 1);
        if (top <= bottom) {
            MoveGridRow(top - 1, bottom);
            int left = col, right = col;
            StringGrid->SelectionCols(left, right);
            StringGrid->SelectRange(left, top - 1, right, bottom - 1);
        }
    }
    if (StringGrid->TopRow() >= top - 1)
        StringGrid->SetTopRow(std::max(1, top - 1));
    else
        StringGrid->SetTopRow(firstVisible);
    StringGrid->setUpdatesEnabled(true);
    SetFileName(QString());
    UpdateRowNumbers();
}

// The mirror of moving up: the row below the block goes above it. In a grid of 7 rows the table
// rows are 1 to 5, so a block ending at row 4 may move (4 + 2 < 7) and one ending at row 5 may
// not, as row 6 is the trailing one.
void TFrameEditMatrix::ActionMoveDownExecute() {
    int top = 0, bottom = 0;
    StringGrid->SelectionRows(top, bottom);
    StringGrid->setUpdatesEnabled(false);
    const int cur = StringGrid->Row(), col = StringGrid->Col();
    if (top == bottom) {
        if (cur + 2 < GridRows()) {
            MoveGridRow(cur, cur + 1);
            StringGrid->SetCursor(col, cur + 1);
        }
    } else if (bottom + 2 < GridRows()) {
        MoveGridRow(bottom + 1, top);
        int left = col, right = col;
        StringGrid->SelectionCols(left, right);
        StringGrid->SelectRange(left, top + 1, right, bottom + 1);
    }
    const int visible = StringGrid->VisibleRows();
    if (StringGrid->TopRow() + visible < bottom + 1)
        StringGrid->SetTopRow(bottom - visible + 1);
    StringGrid->setUpdatesEnabled(true);
    SetFileName(QString());
    UpdateRowNumbers();
}

void TFrameEditMatrix::ActionInsertExecute() {
    const int r = StringGrid->Row(), col = StringGrid->Col();
    // A table is full at FMaxLength + 2 grid rows, the two being the title row and the trailing
    // row. Then no row is added: the grid is held to that size and the cursor goes to the last
    // table row.
    if (FMaxLength > 0 && GridRows() >= FMaxLength + 2) {
        SetGridRows(FMaxLength + 2);
        StringGrid->SetCursor(col, FMaxLength);
        UpdateRowNumbers();
        return;
    }
    StringGrid->Model()->InsertGridRows(r, 1);
    StringGrid->SetCursor(col, r);
    SetFileName(QString());
    UpdateRowNumbers();
}

void TFrameEditMatrix::ActionDeleteExecute() {
    const int firstVisible = StringGrid->TopRow();
    int top = 0, bottom = 0;
    StringGrid->SelectionRows(top, bottom);
    StringGrid->setUpdatesEnabled(false);
    const int col = StringGrid->Col();
    if (top < GridRows() - 1) {
        // While this is set, StringGridRowMoved skips its own renumbering; the one at the end of
        // this method covers the whole change.
        FDeleting = true;
        // The trailing row must survive. In a grid of 8 rows a selection of rows 5 to 7 is cut to
        // 5 and 6; with the trailing row selected alone, the condition above has already kept this
        // branch out.
        if (top != bottom && bottom >= GridRows() - 1)
            bottom = GridRows() - 2;
        StringGrid->Model()->RemoveGridRows(top, bottom - top + 1);
        StringGrid->SetTopRow(firstVisible);
        StringGrid->SetCursor(col, top);
        FDeleting = false;
        UpdateControlsOnMultiselect(false);
    }
    SetFileName(QString());
    UpdateRowNumbers();
    StringGrid->setUpdatesEnabled(true);
}

void TFrameEditMatrix::ActionClearExecute() {
    if (KelMessageBox(nullptr, _("Очистить весь список?"), _("Подтвердите операцию"),
                      MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    // Three grid rows are the titles, one table row and the trailing row. The one table row is
    // then filled with zeros, and UpdateRowNumbers empties whatever the new trailing row still
    // holds.
    SetGridRows(3);
    SetFileName(QString());
    SetInfo(QString());
    for (unsigned c = 0; c < Cols(); ++c)
        SetValue(c, 0, 0.0);
    UpdateRowNumbers();
    SelectCell(0, 0);
}

// ---- Segments ----

void TFrameEditMatrix::ActionAddSegmentExecute() {
    if (StringGrid->IsEditing())
        StringGrid->EndEditing(CellEditor->SpinEdit());
    const int c = FCurCol, r = FCurRow;
    // The dialog is made once and kept, so its first values are worked out from the cells at the
    // first call and not again. Cells 10 and 20 give a step of 1, a start of 11 and a stop of 19.
    // An empty cell below counts as the first value and gives a step of 0.
    if (!FSegmentDialog) {
        FSegmentDialog = new TFormAdditionSegment(window());
        const double a = MatrixCellOr(GridText(c, r), 0.0);
        const double b = MatrixCellOr(GridText(c, r + 1), a);
        const double step = (b - a) * 0.1;
        FSegmentDialog->KelNumEditPitch->BlockedSetValue(step, true);
        FSegmentDialog->KelNumEditStart->BlockedSetValue(a + step, true);
        FSegmentDialog->KelNumEditStop->BlockedSetValue(b - step, true);
        FSegmentDialog->RecalcPoints(nullptr);
        if (QWidget* main = QApplication::activeWindow())
            FSegmentDialog->move(main->geometry().center() - FSegmentDialog->rect().center());
    }
    const QString title = size_t(c) <= FTitles.size() && c >= 1 ? FTitles[size_t(c - 1)] : QString();
    FSegmentDialog->setWindowTitle(FormatString(_("Вставка сегмента (%0)"), title));
    if (FSegmentDialog->ShowModal() == 1)
        InsertSegment();
}

void TFrameEditMatrix::InsertSegment() {
    if (!FSegmentDialog)
        return;
    const double points = FSegmentDialog->KelNumEditPoints->GetValue();
    if (!std::isfinite(points) || points < 1)
        return;
    const double start = FSegmentDialog->KelNumEditStart->GetValue();
    const double step = FSegmentDialog->KelNumEditPitch->GetValue();
    // Capped while still a double, since converting a number beyond int's range would be
    // undefined.
    int n = points >= double(kSegmentRowCap) ? kSegmentRowCap : int(points);
    const int r = StringGrid->Row(), c = StringGrid->Col();
    const bool emptyCell = GridText(c, r).isEmpty();
    const bool insideTable = r <= GridRows() - 2;
    // An empty cell inside the table takes the first value itself.
    const int reused = emptyCell && insideTable ? 1 : 0;
    const int limit = FMaxLength > 0 ? FMaxLength : kSegmentRowCap;
    const int rows = int(Rows());
    // Rows really added are what counts against the limit. With a limit of 100 and 95 rows, n = 10
    // is cut to 5, or to 6 when an empty cell takes the first value.
    if (rows + n - reused > limit) {
        n = std::max(0, limit - rows) + reused;
        KelMessageBox(nullptr,
                      FormatString(_("Максимальный размер таблицы составляет %0 строк.\nРазмер данных будет "
                                     "ограничен. Будет использовано только %1 значений."),
                                   QString::number(limit), QString::number(n)),
                      _("Вставка сегмента"), MB_TASKMODAL | MB_ICONWARNING);
        if (n - reused <= 0)
            return; // a full table stays as it is
    }
    // An empty cell starts the segment at its own row, a filled one starts it below. An empty cell
    // in the trailing row is not reused: the new rows go in before that row, which stays last.
    const int first = emptyCell ? r : r + 1;
    StringGrid->Model()->InsertGridRows(first + reused, n - reused);
    // Computed from the index and not by adding up steps, so rounding errors do not pile up along
    // the segment.
    for (int i = 0; i < n; ++i)
        SetGridText(c, first + i, Torvel::FloatToStrF(start + i * step, ffGeneral, 15, 0));
    StringGrid->SetCursor(c, r);
    SetFileName(QString());
    UpdateRowNumbers();
}

// ---- Clipboard ----

void TFrameEditMatrix::CopySelection() {
    int top = 0, bottom = 0;
    StringGrid->SelectionRows(top, bottom);
    int left = StringGrid->Col(), right = left;
    StringGrid->SelectionCols(left, right);
    // The trailing row is no table row: it goes along only when selected alone.
    if (top <= GridRows() - 2)
        bottom = std::min(bottom, GridRows() - 2);
    TMatrixBlock block;
    for (int r = top; r <= bottom; ++r) {
        std::vector<QString>& row = block.emplace_back();
        for (int c = left; c <= right; ++c)
            row.push_back(GridText(c, r));
    }
    QGuiApplication::clipboard()->setText(MatrixBlockToText(block));
}

// Checks come first and cells are written last, so a refused paste leaves the table as it was.
// Checked in turn are the editing flag, the numbers, the columns and the row limit.
void TFrameEditMatrix::PasteBlock() {
    if (!FAllowEdit)
        return;
    auto refuse = [](const QString& text) {
        KelMessageBox(nullptr, text, _("Вставка данных"), MB_TASKMODAL | MB_ICONWARNING);
    };
    TMatrixBlock block;
    SMatrixBlockFault fault;
    if (!MatrixBlockFromText(QGuiApplication::clipboard()->text(), block, &fault)) {
        QString shown = fault.text;
        if (shown.size() > 40)
            shown = shown.left(40) + QChar(0x2026);
        // The pasted text goes in last, so a marker inside it stays as it is.
        refuse(FormatString(_("Данные не вставлены: значение «%2» (строка %0, столбец %1 вставляемых данных) "
                              "не является числом."),
                            QString::number(fault.row), QString::number(fault.col), shown));
        return;
    }
    // An empty clipboard text ends up here: it parses without a fault into a block with no rows.
    if (block.empty() || block.front().empty())
        return;
    int top = 0, bottom = 0;
    StringGrid->SelectionRows(top, bottom);
    int left = StringGrid->Col(), right = left;
    StringGrid->SelectionCols(left, right);
    const int rows = int(block.size()), cols = int(block.front().size());
    const int room = GridCols() - left;
    if (cols > room) {
        refuse(FormatString(_("Данные не вставлены: в них %0 столбцов, а в таблице от текущего столбца "
                              "только %1."),
                            QString::number(cols), QString::number(room)));
        return;
    }
    // The table rows the block reaches: past the last one the table grows,
    // within its row limit.
    const int reach = top - 1 + rows;
    const int limit = FMaxLength > 0 ? FMaxLength : kSegmentRowCap;
    // The reach is the last table row covered: 3 rows pasted at row 4 reach row 6. Past the limit
    // the paste is refused, but a block that stays inside the present rows is accepted whatever
    // the limit.
    if (reach > int(Rows()) && reach > limit) {
        refuse(FormatString(_("Максимальный размер таблицы составляет %0 строк.\nДанные не вставлены: они не "
                              "помещаются в таблицу."),
                            QString::number(limit)));
        return;
    }
    if (reach > int(Rows()))
        SetGridRows(reach + 2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            SetGridText(left + c, top + r, block[size_t(r)][size_t(c)]);
    SetFileName(QString());
    UpdateRowNumbers();
    StringGrid->SelectRange(left, top, left + cols - 1, top + rows - 1);
    ActionFrequency->setEnabled(IsMatrixCellNumber(GridText(left, top)));
}

// ---- Typing, keys and selection ----

void TFrameEditMatrix::StringGridSetEditText(int col, int row, const QString& value) {
    // A row past FMaxLength is the trailing row of a full table. UpdateRowNumbers empties that
    // row, which drops the typed text, and the table does not grow.
    if (FMaxLength > 0 && row > FMaxLength) {
        UpdateRowNumbers();
        return;
    }
    if (col == StringGrid->Col() && row == StringGrid->Row())
        ActionFrequency->setEnabled(IsMatrixCellNumber(value));
    // Text in the trailing row makes it a table row, and a new empty row is added after it.
    if (row == GridRows() - 1 && !value.isEmpty()) {
        SetGridRows(GridRows() + 1);
        UpdateRowNumbers();
    }
    // The reverse: when the last table row has no text left in its value columns, the grid loses
    // one row and that row becomes the trailing one. Rows emptied higher up stay.
    if (row == GridRows() - 2) {
        bool empty = true;
        for (int c = 1; c < GridCols() && empty; ++c)
            empty = GridText(c, row).isEmpty();
        if (empty) {
            SetGridRows(GridRows() - 1);
            UpdateRowNumbers();
        }
    }
}

// Accepts whatever was typed; its use is to clear the file name once the data may differ from the
// file.
void TFrameEditMatrix::StringGridCellValidate(int, int, QString&, bool& valid) {
    valid = true;
    if (FAllowEdit && !FFileName.isEmpty())
        SetFileName(QString());
}

void TFrameEditMatrix::StringGridKeyPress(QChar& key) {
    // Enter goes to the next column, and from the last column to the first column of the next row.
    // An empty cell holds the cursor where it is. In the last column a text that is no number is
    // reported and erased.
    if (key == QChar(13)) {
        const int c = StringGrid->Col(), r = StringGrid->Row();
        const QString text = GridText(c, r);
        if (!text.isEmpty()) {
            if (c < GridCols() - 1) {
                StringGrid->SetCursor(c + 1, r);
            } else if (IsMatrixCellNumber(text)) {
                StringGrid->SetCursor(1, r);
                if (FMaxLength > 0 && GridRows() >= FMaxLength + 2) {
                    key = QChar(); // the grid has nothing more to do on a full table
                    return;
                }
                StringGrid->SetCursor(1, r + 1);
            } else {
                MatrixErrorBox(_("В ячейке некорректное значение!"));
                SetGridText(c, r, QString());
            }
        }
    }
    // Serves the grid and the cell editor alike. Digits, both decimal marks, the exponent and
    // signs pass, as does Backspace (8); other keys, Enter included, are replaced by a null
    // character. The order of the characters is not checked here but by IsMatrixCellNumber.
    static const QString kPassed = QStringLiteral("0123456789.,eE+-");
    if (key == QChar(8) || (!key.isNull() && kPassed.contains(key))) {
        if (FAllowEdit)
            SetFileName(QString());
        return;
    }
    key = QChar();
}

void TFrameEditMatrix::StringGridSelectCell(int col, int row, bool& canSelect) {
    ActionFrequency->setEnabled(IsMatrixCellNumber(GridText(col, row)));
    FCurCol = col;
    FCurRow = row;
    canSelect = true;
}

void TFrameEditMatrix::StringGridSelectionChanged(int, int top, int, int bottom) {
    if (FAllowEdit)
        UpdateControlsOnMultiselect(top != bottom);
}

// These commands work from a single row, so they are off while several rows are selected. A
// read-only frame is left as SetFlags set it.
void TFrameEditMatrix::UpdateControlsOnMultiselect(bool multiSelect) {
    if (!FAllowEdit)
        return;
    for (QAction* a : {ActionAddSegment, ActionFrequency, ActionInsert})
        a->setEnabled(!multiSelect);
}

void TFrameEditMatrix::StringGridRowMoved(int, int) {
    if (!FDeleting)
        UpdateRowNumbers();
}
