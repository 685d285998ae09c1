/*
 * Builds the matrix editor from a file name strip, a comment pane, the grid, a toolbar and a
 * button strip, and fits their sizes to the data. SetValue and GetValue carry numbers between the
 * caller's units and the cell texts. The grid holds a title row, the table rows and an empty
 * trailing row, so grid indices are one above table indices. After a change of rows or titles
 * UpdateRowNumbers has to run: it restores the titles and the trailing row and starts the width
 * fitting. The OK button sorts the rows and applies the limits before the owner is told through
 * FEvent.
 */
#include "matrixeditor/MatrixEditorFrame.h"

#include "buttons/KelButton.h"
#include "connect/StringFunctions.h"
#include "theme/KelShader.h"
#include "core/Assert.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "gui/GuiLibrary.h"
#include "gui/PlainToolTip.h"
#include "matrixeditor/AdvStringGridKelEditor.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrixeditor/MatrixEditorIcons.h"
#include "matrixeditor/MatrixGrid.h"
#include "matrixeditor/MatrixGridBox.h"
#include "text/FloatToStrF.h"
#include "text/FormatString.h"
#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

const QString kMatrixTrimmed = QStringLiteral(" \t\r\n");
// The optimum width's room beside the columns: the grid's frame, its
// vertical scroll bar, the room for the focus mark round the grid and a few
// pixels to spare.
constexpr int kGridSpare = 37;
// The designed least height, kept unless the toolbar's commands need more.
constexpr int kMinHeight = 370;

QString MatrixCellText(double value, int digits) {
    return Torvel::FloatToStrF(value, ffGeneral, digits, 0);
}

} // namespace

// Line ends are made alike first, so the comment marks can be matched against CR LF. The lines "!
// a", "!" and "! b" come out as "a", an empty line and "b". Brackets go but the text inside them
// stays. A mark followed by a blank is taken out wherever it stands, not just at the start of a
// line.
QString RemoveExclamationsW(const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("! "), QString());
    s.replace(QStringLiteral("!\r\n"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("!\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("["), QString());
    s.replace(QStringLiteral("]"), QString());
    s.replace(QStringLiteral("# "), QString());
    return TrimChars(s, kMatrixTrimmed);
}

// Point and comma both serve as the decimal mark, and at least one digit is needed: "5.", ",5" and
// "-1e3" pass, while "", "-", "." and "1e" do not. A leading blank is refused too. The size of the
// number is not checked.
bool IsMatrixCellNumber(const QString& text) {
    static const QRegularExpression kNumber(
        QStringLiteral("^[+-]?(\\d+[.,]?\\d*|[.,]\\d+)([eE][+-]?\\d+)?$"));
    return !text.isEmpty() && kNumber.match(text).hasMatch();
}

TFrameEditMatrix::TFrameEditMatrix(QWidget* owner) : QWidget(owner) {
    setMinimumSize(kMinWidth, kMinHeight);
    resize(437, 399);
    QFont f(GetBaseFontName());
    f.setPixelSize(11);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelFilename = new TKelShader(this);
    PanelFilename->setFixedHeight(26);
    PanelFilename->setMinimumWidth(kMinWidth);
    LabelFilename = new QLabel(PanelFilename);
    // The path the operator opened, shown as written.
    LabelFilename->setTextFormat(Qt::PlainText);
    QFont ff(GetBaseFontName());
    ff.setPixelSize(12);
    LabelFilename->setFont(ff);
    // A long path never widens the editor: the strip shortens it instead.
    LabelFilename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelFilename->installEventFilter(this);
    auto* fileLayout = new QHBoxLayout(PanelFilename);
    fileLayout->setContentsMargins(6, 0, 6, 0);
    fileLayout->addWidget(LabelFilename);
    layout->addWidget(PanelFilename);

    PanelMain = new TKelShader(this);
    auto* mainLayout = new QHBoxLayout(PanelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    LabelInfo = new QLabel(PanelMain);
    // The file's comment lines, shown as written.
    LabelInfo->setTextFormat(Qt::PlainText);
    LabelInfo->setFixedWidth(kInfoWidth);
    LabelInfo->setWordWrap(true);
    LabelInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelInfo->setContentsMargins(4, 4, 4, 4);
    QFont fi(GetBaseFontName());
    fi.setPixelSize(13);
    LabelInfo->setFont(fi);
    LabelInfo->hide();
    mainLayout->addWidget(LabelInfo);
    GridBox = new TMatrixGridBox(PanelMain);
    StringGrid = GridBox->Grid();
    QFont fg(GetBaseFontName());
    fg.setPixelSize(13);
    StringGrid->setFont(fg);
    mainLayout->addWidget(GridBox, 1);
    AdvDockPanel1 = new QWidget(PanelMain);
    AdvDockPanel1->setFixedWidth(kDockWidth);
    auto* dockLayout = new QVBoxLayout(AdvDockPanel1);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    AdvToolBar1 = new QToolBar(AdvDockPanel1);
    AdvToolBar1->setOrientation(Qt::Vertical);
    AdvToolBar1->setMovable(false);
    AdvToolBar1->setFloatable(false);
    dockLayout->addWidget(AdvToolBar1);
    mainLayout->addWidget(AdvDockPanel1);
    layout->addWidget(PanelMain, 1);

    PanelBottom = new TKelShader(this);
    PanelBottom->setFixedHeight(52);
    PanelBottom->setMinimumWidth(kMinWidth);
    auto* bottomLayout = new QHBoxLayout(PanelBottom);
    bottomLayout->setContentsMargins(6, 5, 6, 6);
    bottomLayout->setSpacing(6);
    bottomLayout->addStretch(1);
    ButtonOK = new TKelButton(PanelBottom);
    ButtonOK->setFixedSize(140, 41);
    ButtonOK->SetCaption(QStringLiteral("OK"));
    ButtonOK->SetIcon(MatrixEditorButtonPicture(true));
    ButtonOK->SetDefault(true);
    ButtonOK->SetModalResult(1); // ends the owner's modal dialog with OK
    ButtonOK->OnClick = [this](QObject*) { ButtonOKClick(); };
    ButtonCancel = new TKelButton(PanelBottom);
    ButtonCancel->setFixedSize(140, 41);
    ButtonCancel->SetCaption(_("Отмена"));
    ButtonCancel->SetIcon(MatrixEditorButtonPicture(false));
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(2);
    ButtonCancel->OnClick = [this](QObject*) { ButtonCancelClick(); };
    bottomLayout->addWidget(ButtonOK);
    bottomLayout->addWidget(ButtonCancel);
    layout->addWidget(PanelBottom);

    // The actions must exist before SetFileName and SetFlags below, which measure the toolbar and
    // switch the actions.
    CreateActions();

    // The grid's events.
    TMatrixGridModel* model = StringGrid->Model();
    // Two handlers run for an edited cell: the first adapts the number of rows, the second clears
    // the file name.
    model->OnSetEditText = [this](int col, int row, const QString& value) {
        StringGridSetEditText(col, row, value);
        QString v = value;
        bool valid = true;
        StringGridCellValidate(col, row, v, valid);
    };
    StringGrid->OnKeyPress = [this](QChar& key) { StringGridKeyPress(key); };
    StringGrid->OnSelectCell = [this](int col, int row) {
        bool can = true;
        StringGridSelectCell(col, row, can);
    };
    StringGrid->OnSelectionChanged = [this](int l, int t, int r, int b) {
        StringGridSelectionChanged(l, t, r, b);
    };
    // The last column fills the grid: no blank strip right of the table, and
    // a horizontal scroll bar only while the columns do not fit.
    StringGrid->OnResize = [this] { FitLastColumn(); };
    // Header sections count from 0 at the first value column while FFillCol counts grid columns,
    // hence the + 1. FFitting tells the widths set by SetFittedWidth from other changes.
    connect(StringGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (!FFitting && section + 1 == FFillCol)
            FFill = 0; // widened or narrowed by hand: that is now its width
    });
    StringGrid->OnCopy = [this] { CopySelection(); };
    StringGrid->OnPaste = [this] { PasteBlock(); };
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                StringGridRowMoved(from + 1, to + 1);
            });

    SetFileName(QString());
    // The toolbar, its extension button and the menu that button opens take
    // the theme's face and text as the window's other toolbars do; the form
    // styler restyles it with the form.
    auto* toolBarStyler = new TKelToolBarStyler(this);
    toolBarStyler->Attach(AdvToolBar1);
    MatrixEditorFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(MatrixEditorFormStyler);
    CellEditor = new TAdvStringGridKelEditor(StringGrid);
    CellEditor->OnKeyPress = [this](QChar& key) { StringGridKeyPress(key); };
    StringGrid->setItemDelegate(CellEditor);
    // Starts read-only, with the centre command and the comment pane hidden, until the owner sets
    // its flags.
    SetFlags(0);
    FitToolbarHeight();
}

// The dialog's parent is the surrounding window, which may outlive this frame, so it is deleted
// here. The styler is a child of the frame and dies with it later, so it leaves the subscriber
// list first.
TFrameEditMatrix::~TFrameEditMatrix() {
    delete FSegmentDialog;
    UnregisterStyleSubscriber(MatrixEditorFormStyler);
}

void TFrameEditMatrix::CreateActions() {
    const int iconSize = GetLargeIconsEnabled() ? 32 : 24;
    AdvToolBar1->setIconSize(QSize(iconSize, iconSize));
    auto make = [&](const QString& caption, const QString& hint, int icon, const QKeySequence& key,
                    void (TFrameEditMatrix::*handler)()) {
        auto* a = new QAction(MatrixEditorIcon(icon, iconSize), caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The shortcut works while the focus is in the frame or one of its children. It needs
            // the action added to the frame itself, which addAction below does; the toolbar alone
            // would not cover the grid.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
        return a;
    };
    ActionSave = make(_("Сохранить данные в файл"), _("Сохранить данные в файл"), 0, QKeySequence(),
                      &TFrameEditMatrix::ActionSaveExecute);
    ActionOpen = make(_("Открыть данные из файла"), _("Открыть данные из файла"), 1, QKeySequence(),
                      &TFrameEditMatrix::ActionOpenExecute);
    ActionMoveUp = make(_("Сдвинуть строку вверх"), _("Сдвинуть строку вверх"), 4,
                        QKeySequence(Qt::CTRL | Qt::Key_Up), &TFrameEditMatrix::ActionMoveUpExecute);
    ActionMoveDown = make(_("Сдвинуть строку вниз"), _("Сдвинуть строку вниз"), 3,
                          QKeySequence(Qt::CTRL | Qt::Key_Down), &TFrameEditMatrix::ActionMoveDownExecute);
    ActionInsert = make(_("Вставить строку"), _("Вставить строку"), 2,
                        QKeySequence(Qt::CTRL | Qt::Key_Insert), &TFrameEditMatrix::ActionInsertExecute);
    ActionDelete = make(_("Удалить строки"), _("Удалить выбранные строки"), 5,
                        QKeySequence(Qt::CTRL | Qt::Key_Delete), &TFrameEditMatrix::ActionDeleteExecute);
    ActionClear = make(_("Очистить список"), _("Очистить список"), 6, QKeySequence(),
                       &TFrameEditMatrix::ActionClearExecute);
    ActionFrequency = make(_("Установить текущее значение как центральное"),
                           _("Установить текущее значение как центральное"), 7,
                           QKeySequence(Qt::CTRL | Qt::Key_F), &TFrameEditMatrix::ActionFrequencyExecute);
    ActionAddSegment = make(_("Вставить сегмент"), _("Формирование сегмента списка"), 8, QKeySequence(),
                            &TFrameEditMatrix::ActionAddSegmentExecute);
    AdvToolBar1->addAction(ActionOpen);
    AdvToolBar1->addAction(ActionSave);
    AdvToolBar1->addSeparator();
    AdvToolBar1->addAction(ActionMoveUp);
    AdvToolBar1->addAction(ActionMoveDown);
    AdvToolBar1->addAction(ActionInsert);
    AdvToolBar1->addAction(ActionDelete);
    AdvToolBar1->addSeparator();
    AdvToolBar1->addAction(ActionAddSegment);
    AdvToolBar1->addSeparator();
    AdvToolBar1->addAction(ActionClear);
    AdvToolBar1->addSeparator();
    AdvToolBar1->addAction(ActionFrequency);
}

// ---- Grid access ----

QString TFrameEditMatrix::GridText(int col, int row) const {
    return StringGrid->Model()->Cell(col, row);
}

void TFrameEditMatrix::SetGridText(int col, int row, const QString& text) {
    StringGrid->Model()->SetCell(col, row, text);
}

int TFrameEditMatrix::GridCols() const {
    return StringGrid->Model()->GridCols();
}

int TFrameEditMatrix::GridRows() const {
    return StringGrid->Model()->GridRows();
}

void TFrameEditMatrix::SetGridRows(int rows) {
    StringGrid->Model()->SetGridRows(rows);
}

void TFrameEditMatrix::MoveGridRow(int from, int to) {
    StringGrid->Model()->MoveGridRow(from, to);
}

// A column without a multiplier counts 1, so its values pass unscaled.
double TFrameEditMatrix::Multiplier(unsigned col) const {
    return col < FMultipliers.size() ? FMultipliers[col] : 1.0;
}

// ---- Matrix interface ----

int TFrameEditMatrix::SetSize(unsigned cols, unsigned rows) {
    // Cuts too many rows to FMaxLength with a message; the caller still gets 0 and has to read
    // Rows() to learn the real size. A limit of 0 means there is none.
    if (FMaxLength > 0 && rows > unsigned(FMaxLength)) {
        KelMessageBox(
            nullptr,
            FormatString(_("Максимальный размер таблицы составляет %0 строк.\nРазмер загруженных данных "
                           "будет ограничен."),
                         QString::number(FMaxLength)),
            _("Открытие файла"), MB_TASKMODAL | MB_ICONWARNING);
        rows = unsigned(FMaxLength);
    }
    const unsigned maxCells = 1u << 30;
    cols = std::min(cols, maxCells);
    rows = std::min(rows, maxCells);
    // A table of 3 columns and 10 rows needs a grid of 4 by 12: the number column, the title row
    // and the trailing row come on top. There is at least one value column, even for cols = 0.
    StringGrid->Model()->SetGridSize(int(std::max(cols + 1, 2u)), int(rows + 2));
    UpdateRowNumbers();
    UpdateSize();
    return 0;
}

double TFrameEditMatrix::GetValue(unsigned col, unsigned row) const {
    if (!(col < Cols() && row < Rows())) {
        AssertFunction(__DATE__, "MatrixEditorFrame", "TFrameEditMatrix::GetValue", __LINE__,
                       QStringLiteral("col<Cols() && row<Rows()"));
        return std::numeric_limits<double>::quiet_NaN();
    }
    return StrToDouble(GridText(int(col) + 1, int(row) + 1)) / Multiplier(col);
}

// With a multiplier of 0.001 the value 1500 is shown as 1.5. Rounding comes after scaling, so the
// precision applies to the number shown, which then gets at most 12 significant digits.
int TFrameEditMatrix::SetValue(unsigned col, unsigned row, double value) {
    double v = value * Multiplier(col);
    if (col < FPrecisions.size())
        v = round_to(v, FPrecisions[col], edrmNearest);
    SetGridText(int(col) + 1, int(row) + 1, MatrixCellText(v, 12));
    return 0;
}

// Leaves out the title row and the trailing row. A grid must keep both, or the unsigned result
// would wrap to a huge number.
unsigned TFrameEditMatrix::Rows() const {
    return unsigned(GridRows() - 2);
}

unsigned TFrameEditMatrix::Cols() const {
    return unsigned(GridCols() - 1);
}

// ---- Configuration ----

void TFrameEditMatrix::SetInfo(const QString& text) {
    LabelInfo->setText(RemoveExclamationsW(text));
    PlaceInfo();
}

QString TFrameEditMatrix::GetInfo() const {
    return LabelInfo->text();
}

// An empty name hides the strip; the editing commands pass one once the data may differ from the
// file. Showing or hiding the strip changes the height left for the toolbar, hence the last call.
void TFrameEditMatrix::SetFileName(const QString& text) {
    FFileName = text;
    if (!text.isEmpty()) {
        PanelFilename->show();
        ShowFileName();
    } else {
        PanelFilename->hide();
    }
    FitToolbarHeight();
}

void TFrameEditMatrix::ShowFileName() {
    const QString prefix = _("Имя файла: ");
    const QFontMetrics fm = LabelFilename->fontMetrics();
    const int room = LabelFilename->contentsRect().width();
    QString text = prefix + FFileName;
    const bool cut = fm.horizontalAdvance(text) > room;
    if (cut) {
        const int pathRoom = room - fm.horizontalAdvance(prefix);
        // The folders give way first, so the file's own name stays whole
        // while it fits; then the whole path loses its middle.
        const qsizetype slash = FFileName.lastIndexOf(QLatin1Char('/'));
        const QString name = FFileName.mid(slash + 1);
        const QString folders =
            fm.elidedText(FFileName.left(slash + 1), Qt::ElideMiddle, pathRoom - fm.horizontalAdvance(name));
        if (slash >= 0 && !folders.isEmpty() && fm.horizontalAdvance(folders + name) <= pathRoom)
            text = prefix + folders + name;
        else
            text = prefix + fm.elidedText(FFileName, Qt::ElideMiddle, pathRoom);
    }
    LabelFilename->setText(text);
    LabelFilename->setToolTip(cut ? Torvel::PlainToolTip(FFileName) : QString());
}

bool TFrameEditMatrix::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LabelFilename && !FFileName.isEmpty() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        ShowFileName();
    return QWidget::eventFilter(watched, event);
}

// Titles are separated by CR. Trimming also takes off an LF after it, so text with CR LF line ends
// works as well. The grid shows the new titles at the next UpdateRowNumbers.
void TFrameEditMatrix::SetHeaders(const QString& text) {
    const std::wstring w = text.toStdWString();
    const int count = GetStringFieldCount(w.c_str(), L'\r');
    FTitles.clear();
    for (int i = 0; i < count; ++i)
        FTitles.push_back(
            TrimChars(QString::fromStdWString(GetStringField(w.c_str(), L'\r', i)), kMatrixTrimmed));
}

// The fraction is cut off, so 2.9 gives 2 and -2.9 gives -2. The clamp keeps the conversion within
// int, and NaN or an infinite value becomes 0.
void TFrameEditMatrix::SetPrecisions(const double* values, unsigned count) {
    FPrecisions.assign(count, 0);
    for (unsigned i = 0; i < count; ++i)
        FPrecisions[i] = std::isfinite(values[i]) ? int(std::trunc(std::clamp(values[i], -1e6, 1e6))) : 0;
}

// Cells already filled are not rescaled, so the multipliers have to be set before SetValue fills
// the table; otherwise GetValue would divide by a factor the cells did not get.
void TFrameEditMatrix::SetMultipliers(const double* values, unsigned count) {
    FMultipliers.assign(values, values + count);
}

// Limits are compared with the numbers as the cells show them, after the multiplier, and take
// effect in CheckMinMax.
void TFrameEditMatrix::SetMin(const double* values, unsigned count) {
    FMinimums.assign(values, values + count);
}

void TFrameEditMatrix::SetMax(const double* values, unsigned count) {
    FMaximums.assign(values, values + count);
}

void TFrameEditMatrix::SetFlags(std::uint8_t flags) {
    ActionFrequency->setVisible(flags & emfFrequency);
    ActionFrequency->setEnabled(true);
    FAllowEdit = flags & emfAllowEdit;
    StringGrid->Model()->SetEditable(FAllowEdit);
    for (QAction* a : {ActionMoveUp, ActionMoveDown, ActionInsert, ActionDelete, ActionClear})
        a->setEnabled(FAllowEdit);
    FShowInfo = flags & emfShowInfo;
    PlaceInfo();
    FitToolbarHeight();
}

// A strip's fixed height is also its minimum height, so the sum is right before the first layout.
// With a toolbar hint of 320 and the name strip shown, 26 + 52 + 320 = 398 exceeds 370 and wins.
void TFrameEditMatrix::FitToolbarHeight() {
    // The toolbar runs the frame's full height between the strips above and
    // below it. Where its commands did not fit, the last ones went behind its
    // extension button, out of sight and in a menu few operators look for.
    const int strips = (PanelFilename->isVisibleTo(this) ? PanelFilename->minimumHeight() : 0) +
                       PanelBottom->minimumHeight();
    setMinimumHeight(std::max(kMinHeight, strips + AdvToolBar1->sizeHint().height()));
}

void TFrameEditMatrix::SetFilters(const QString& openFilter, const QString& saveFilter) {
    FOpenFilter = openFilter;
    FSaveFilter = saveFilter;
}

// ---- Navigation ----

void TFrameEditMatrix::SelectCell(unsigned col, unsigned row) {
    // Takes table coordinates counted from 0. A cell outside the table, such as the first cell of
    // an empty table, is ignored.
    if (!(col < Cols() && row < Rows()))
        return;
    if (parentWidget())
        parentWidget()->raise();
    StringGrid->setFocus();
    StringGrid->SelectRange(int(col) + 1, int(row) + 1, int(col) + 1, int(row) + 1);
    StringGrid->scrollTo(StringGrid->currentIndex());
}

int TFrameEditMatrix::Row() const {
    return StringGrid->Row() - 1;
}

// To be called after a change to rows, columns or titles. It rewrites the titles from FTitles,
// with the column number where there is none, and empties the trailing row, so no text can be kept
// there.
void TFrameEditMatrix::UpdateRowNumbers() {
    TMatrixGridModel* m = StringGrid->Model();
    const int rows = m->GridRows(), cols = m->GridCols();
    // The row numbers are the rows' places (the model's column 0).
    for (int j = 1; j < cols; ++j) {
        m->SetCell(j, 0, size_t(j) <= FTitles.size() ? FTitles[size_t(j - 1)] : QString::number(j));
        m->SetCell(j, rows - 1, QString());
    }
    m->SetCell(0, 0, QStringLiteral("№"));
    StringGrid->RefreshCorner();
    ActionDelete->setEnabled(Rows() > 1 && FAllowEdit);
    FitHeaders();
}

int TFrameEditMatrix::TitleWidth(int gridCol) const {
    return std::max(TMatrixGrid::kDefaultColWidth,
                    StringGrid->horizontalHeader()->sectionSizeHint(gridCol - 1));
}

void TFrameEditMatrix::FitHeaders() {
    // The number column: as wide as the widest number of as many digits as
    // the last row's (digits may differ in width), never below its 35 pixels.
    QHeaderView* numbers = StringGrid->verticalHeader();
    int width = TMatrixGrid::kNumberColWidth;
    // 1250 rows have four digits, so "0000" to "9999" are measured and the widest of them sets the
    // width, which then stays the same from 1000 to 9999 rows.
    if (const unsigned rows = Rows(); rows > 0) {
        const QFontMetrics fm(numbers->font());
        const qsizetype digits = QString::number(rows).size();
        QStyleOptionHeader opt;
        opt.initFrom(numbers);
        opt.orientation = Qt::Vertical;
        for (char d = '0'; d <= '9'; ++d) {
            const QString text(digits, QLatin1Char(d));
            if (fm.horizontalAdvance(text) > fm.horizontalAdvance(opt.text))
                opt.text = text;
        }
        width = std::max(
            width,
            numbers->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), numbers).width());
    }
    if (numbers->minimumWidth() != width || numbers->maximumWidth() != width)
        numbers->setFixedWidth(width);
    // Titles get their room; a wider column (widened by hand or to fill a
    // one-column grid) keeps its width.
    for (int c = 1; c < GridCols(); ++c) {
        const int need = TitleWidth(c);
        // Columns grow here but do not shrink. If the filling column grows, the sectionResized
        // handler sets FFill to 0, and the new width counts as its own.
        if (StringGrid->columnWidth(c - 1) < need)
            StringGrid->setColumnWidth(c - 1, need);
    }
    setMinimumWidth(std::max(kMinWidth, GridLeastWidth() + AdvDockPanel1->width()));
    FitLastColumn();
    PlaceInfo();
}

int TFrameEditMatrix::GridPartWidth() const {
    // A single value column fills the grid, so its present width says nothing about what it needs;
    // its title's width is taken.
    if (GridCols() == 2)
        return TitleWidth(1) + StringGrid->GridColWidth(0);
    int grid = 0;
    for (int c = 0; c < GridCols(); ++c)
        grid += StringGrid->GridColWidth(c);
    // The room the last column took beside the table is no width it needs.
    if (FFillCol == GridCols() - 1)
        grid -= FFill;
    return grid;
}

// The width that shows the number column and up to two value columns at their title widths, with
// the vertical scroll bar, and the grid's frame and kRoom on both sides. FitHeaders makes the
// frame's minimum width from it.
int TFrameEditMatrix::GridLeastWidth() const {
    int grid = 2 * (TMatrixGridBox::kRoom + StringGrid->frameWidth()) + StringGrid->GridColWidth(0) +
               StringGrid->verticalScrollBar()->sizeHint().width();
    for (int c = 1; c < std::min(GridCols(), 3); ++c)
        grid += TitleWidth(c);
    return grid;
}

int TFrameEditMatrix::InfoLeastWidth() const {
    // Wrapped into a column one pixel wide, the text is as wide as its longest word.
    const QRect words = LabelInfo->fontMetrics().boundingRect(
        QRect(0, 0, 1, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, LabelInfo->text());
    const QMargins m = LabelInfo->contentsMargins();
    return words.width() + m.left() + m.right() + 2 * LabelInfo->margin();
}

void TFrameEditMatrix::PlaceInfo() {
    if (!FShowInfo) {
        LabelInfo->hide();
        return;
    }
    // Beside the whole table the pane keeps its own width. Narrower, it gives
    // way first, down to its longest word; then the table's last columns go
    // behind the scroll bar; and where even the first value column would be
    // cut, the pane goes out of sight.
    const int dock = AdvDockPanel1->width();
    const int words = std::min(InfoLeastWidth(), kInfoWidth);
    // A frame of 700 with a dock of 40 and a table of 400 leaves 700 - 40 - 37 - 400 = 223 pixels,
    // and the pane takes them up to kInfoWidth.
    int pane = std::min(kInfoWidth, width() - dock - kGridSpare - GridPartWidth());
    // Too narrow for the longest word: the pane gets just that width if the grid's least width
    // still fits beside it, or else 0, which hides it.
    if (pane < words)
        pane = width() - dock - GridLeastWidth() >= words ? words : 0;
    if (pane <= 0) {
        LabelInfo->hide();
        return;
    }
    if (LabelInfo->width() != pane || LabelInfo->minimumWidth() != pane)
        LabelInfo->setFixedWidth(pane);
    LabelInfo->show();
}

int TFrameEditMatrix::GetOptimumWidth() const {
    const int info = FShowInfo ? kInfoWidth : 0;
    // The table is counted without the fill of its last column, so repeated calls do not make the
    // frame wider and wider.
    return std::max(GridPartWidth() + info + AdvDockPanel1->width() + kGridSpare, minimumWidth());
}

void TFrameEditMatrix::UpdateSize() {
    const int w = GetOptimumWidth();
    // The resize leads to resizeEvent, which fits the column as well; the direct call covers an
    // unchanged width and a frame not shown yet, whose resize event comes later.
    if (w != width())
        resize(w, height());
    FitLastColumn();
}

void TFrameEditMatrix::FitLastColumn() {
    // Setting a width below can bring the grid's resize callback back here; the inner call must
    // not change FFill halfway.
    if (FFitting)
        return;
    const int last = GridCols() - 1;
    // The column that took the room before keeps only its own width.
    int natural = StringGrid->GridColWidth(last);
    if (FFillCol == last)
        natural -= FFill;
    else if (FFillCol > 0 && FFillCol < last)
        SetFittedWidth(FFillCol, std::max(StringGrid->GridColWidth(FFillCol) - FFill, TitleWidth(FFillCol)));
    natural = std::max(natural, TitleWidth(last));
    int others = 0;
    for (int c = 1; c < last; ++c)
        others += StringGrid->GridColWidth(c);
    const int width = std::max(natural, StringGrid->CellRoom() - others);
    SetFittedWidth(last, width);
    FFillCol = last;
    FFill = width - natural;
}

void TFrameEditMatrix::SetFittedWidth(int gridCol, int width) {
    if (StringGrid->GridColWidth(gridCol) == width)
        return;
    // Keeps the sectionResized handler from taking this width as one set by hand and clearing
    // FFill.
    FFitting = true;
    StringGrid->setColumnWidth(gridCol - 1, width);
    FFitting = false;
}

void TFrameEditMatrix::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FitLastColumn();
    PlaceInfo();
}

void TFrameEditMatrix::FrameResize() {
    QWidget* p = parentWidget();
    if (p && p->isWindow())
        resize(p->size());
}

// ---- OK, Cancel, centre value ----

void TFrameEditMatrix::ButtonOKClick() {
    // Sorting and limits come before meOK, so the handler reads the final cells. The trailing row
    // is left out of the limits check.
    Sort();
    if (FEvent) {
        // Every cell of a column with limits is held to them, not only the cursor cell.
        for (int c = 1; c < GridCols(); ++c)
            for (int r = 1; r <= GridRows() - 2; ++r)
                CheckMinMax(c, r);
        FEvent(this, meOK);
    }
}

void TFrameEditMatrix::ButtonCancelClick() {
    if (FEvent)
        FEvent(this, meCancel);
}

void TFrameEditMatrix::ActionFrequencyExecute() {
    if (FEvent)
        FEvent(this, meCenterFrequency);
}

void TFrameEditMatrix::Sort() {
    if (SortColumn < 0 || unsigned(SortColumn) >= Cols())
        return;
    const int rows = int(Rows());
    if (rows < 2)
        return;
    // A stable sort by value in which an empty cell is never greater nor
    // less than another: rows never pass an empty one, so the rows between
    // two empty ones are sorted among themselves. A text that is no number
    // counts 0, as GetValue reads it.
    std::vector<double> keys(size_t(rows), 0.0);
    // Keys are in the same unit as GetValue's results, so a negative multiplier turns the order of
    // the shown numbers round.
    const double mult = Multiplier(unsigned(SortColumn));
    for (int r = 0; r < rows; ++r) {
        const QString& t = GridText(SortColumn + 1, r + 1);
        // A lone sign is an unfinished entry and counts as empty. NaN marks such rows as borders
        // between the runs sorted below.
        if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
            keys[size_t(r)] = std::numeric_limits<double>::quiet_NaN();
        else if (IsMatrixCellNumber(t))
            keys[size_t(r)] = StrToDouble(t) / mult;
    }
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    for (auto first = order.begin(); first != order.end();) {
        // Keys 3, 1, empty, 2, 0 give the order 1, 0, 2, 4, 3: both runs are sorted and row 2
        // stays. NaN must stay out of the comparison, as it breaks the ordering stable_sort needs.
        auto last = std::find_if(first, order.end(), [&](int r) { return std::isnan(keys[size_t(r)]); });
        std::stable_sort(first, last, [&](int x, int y) { return keys[size_t(x)] < keys[size_t(y)]; });
        first = last == order.end() ? last : last + 1;
    }
    // The order holds every row index once, so sorted means nothing moved, and the model is left
    // alone.
    if (std::is_sorted(order.begin(), order.end()))
        return;
    StringGrid->Model()->PermuteGridRows(1, order);
    UpdateRowNumbers();
}

void TFrameEditMatrix::CheckMinMax(int gridCol, int gridRow) {
    const size_t k = size_t(gridCol - 1);
    const bool hasMin = k < FMinimums.size(), hasMax = k < FMaximums.size();
    if (!hasMin && !hasMax)
        return;
    // Zeros in both places mean no limits, and so does a lone 0. A 0 beside a non-zero limit is a
    // real one: with 0 and 100 the cell -5 becomes 0.
    if ((!hasMin || FMinimums[k] == 0) && (!hasMax || FMaximums[k] == 0))
        return;
    const QString text = GridText(gridCol, gridRow);
    if (!IsMatrixCellNumber(text))
        return;
    const double v = StrToDouble(text);
    if (hasMax && v > FMaximums[k])
        SetGridText(gridCol, gridRow, MatrixCellText(FMaximums[k], 15));
    if (hasMin && v < FMinimums[k])
        SetGridText(gridCol, gridRow, MatrixCellText(FMinimums[k], 15));
}
