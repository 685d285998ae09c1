#pragma once
// TFrameEditMatrix: an embeddable editor for a table of doubles. One table
// row per grid row and one table column per grid column, under a header row
// of column titles and beside a row-number column; the last grid row is an
// always-empty trailing row where a new row is typed. The frame is itself an
// ICustomMatrix<double>, so every matrix function fills or reads it.
// Grid coordinates: table cell (c, r) is grid cell (c + 1, r + 1).
#include "matrix/CustomMatrix.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QToolBar;
class TAdvStringGridKelEditor;
class TFormAdditionSegment;
class TKelButton;
class TKelFormStyler;
class TKelShader;
class TMatrixGrid;
class TMatrixGridBox;

enum EEditMatrixFlags : std::uint8_t { emfAllowEdit = 1, emfFrequency = 2, emfShowInfo = 4 };
enum EMatrixEvent : int { meOK = 0, meCancel = 1, meCenterFrequency = 3 };

// An info text as stored in a matrix file header turned into display text:
// line ends made CR LF, the "! " line prefixes, a "!" before a line end, the
// brackets and "# " removed, blanks and line ends trimmed at both ends.
QString RemoveExclamationsW(const QString& text);

// True when the cell text reads completely as a decimal number: a sign,
// digits with at most one "." or ",", an optional exponent.
bool IsMatrixCellNumber(const QString& text);

class TFrameEditMatrix : public QWidget, public ICustomMatrix<double> {
    Q_OBJECT
public:
    // The least width, unless the grid needs more for its first two columns.
    static constexpr int kMinWidth = 298;
    static constexpr int kInfoWidth = 180;
    static constexpr int kDockWidth = 39;
    // Segments of a frame without a row limit stop at this many rows.
    static constexpr int kSegmentRowCap = 1000000;

    using TMatrixEvent = std::function<void(QObject* sender, EMatrixEvent event)>;
    using TOpenEvent = std::function<void(const QString& fileName, QString& info, bool& ok)>;
    using TSaveEvent = std::function<void(const QString& fileName, bool& ok)>;

    explicit TFrameEditMatrix(QWidget* owner = nullptr);
    ~TFrameEditMatrix() override;

    // ---- ICustomMatrix<double> ----
    int SetSize(unsigned cols, unsigned rows) override;
    double GetValue(unsigned col, unsigned row) const override;
    int SetValue(unsigned col, unsigned row, double value) override;
    unsigned Rows() const override;
    unsigned Cols() const override;

    // ---- Configuration ----
    void SetCaption(const QString& text) { FCaption = text; }
    QString Caption() const { return FCaption; }
    void SetInfo(const QString& text);
    QString GetInfo() const;
    void SetFileName(const QString& text);
    QString GetFileName() const { return FFileName; }
    void SetHeaders(const QString& text);
    void SetPrecisions(const double* values, unsigned count);
    void SetMultipliers(const double* values, unsigned count);
    void SetMin(const double* values, unsigned count);
    void SetMax(const double* values, unsigned count);
    void SetMaxLength(int limit) { FMaxLength = limit; }
    void SetFlags(std::uint8_t flags);
    std::uint8_t GetFlags() const { return FAllowEdit ? emfAllowEdit : 0; }
    bool AllowEdit() const { return FAllowEdit; }
    void SetEvent(TMatrixEvent event) { FEvent = std::move(event); }
    void SetInitialDir(const QString& dir) { FInitialDir = dir; }
    void SetDefaultExt(const QString& ext) { FDefaultExt = ext; }
    void SetFilters(const QString& openFilter, const QString& saveFilter);

    TOpenEvent OnOpen;
    TSaveEvent OnSave;
    int SortColumn = -1;

    // ---- Navigation and queries ----
    void SelectCell(unsigned col, unsigned row);
    int Row() const;
    void UpdateRowNumbers();
    void UpdateSize();
    int GetOptimumWidth() const;
    void Sort();
    void CheckMinMax(int gridCol, int gridRow);
    // Takes the parent window's client size (an owner may call it on resize).
    void FrameResize();

    // ---- Commands ----
    void ActionOpenExecute();
    void ActionSaveExecute();
    void ActionMoveUpExecute();
    void ActionMoveDownExecute();
    void ActionInsertExecute();
    void ActionDeleteExecute();
    void ActionClearExecute();
    void ActionAddSegmentExecute();
    void ActionFrequencyExecute();
    void InsertSegment();
    void UpdateControlsOnMultiselect(bool multiSelect);
    void ButtonOKClick();
    void ButtonCancelClick();
    // Ctrl+C: the selected block of table cells onto the clipboard as
    // tab-separated rows. Ctrl+V: such a block written over the table from
    // the selection's top-left cell on, rows added past the last one; a
    // block that does not fit or holds a text that is no number is refused
    // with a message and nothing of it is written.
    void CopySelection();
    void PasteBlock();

    // ---- Grid events ----
    void StringGridKeyPress(QChar& key);
    void StringGridSetEditText(int col, int row, const QString& value);
    void StringGridCellValidate(int col, int row, QString& value, bool& valid);
    void StringGridSelectCell(int col, int row, bool& canSelect);
    void StringGridSelectionChanged(int left, int top, int right, int bottom);
    void StringGridRowMoved(int fromIndex, int toIndex);

    // ---- Controls ----
    TKelShader* PanelFilename = nullptr;
    QLabel* LabelFilename = nullptr;
    TKelShader* PanelMain = nullptr;
    QLabel* LabelInfo = nullptr;
    // The grid, in a box with room round it for the focus mark.
    TMatrixGridBox* GridBox = nullptr;
    TMatrixGrid* StringGrid = nullptr;
    QWidget* AdvDockPanel1 = nullptr;
    QToolBar* AdvToolBar1 = nullptr;
    TKelShader* PanelBottom = nullptr;
    TKelButton* ButtonOK = nullptr;
    TKelButton* ButtonCancel = nullptr;
    TKelFormStyler* MatrixEditorFormStyler = nullptr;
    TAdvStringGridKelEditor* CellEditor = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionMoveUp = nullptr;
    QAction* ActionMoveDown = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionClear = nullptr;
    QAction* ActionFrequency = nullptr;
    QAction* ActionAddSegment = nullptr;
    // The segment dialog (null until the first segment command).
    TFormAdditionSegment* SegmentDialog() const { return FSegmentDialog; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString GridText(int col, int row) const;
    void SetGridText(int col, int row, const QString& text);
    int GridCols() const;
    int GridRows() const;
    void SetGridRows(int rows);
    double Multiplier(unsigned col) const;
    // The last column as wide as the room right of the others, never below
    // its own width.
    void FitLastColumn();
    void SetFittedWidth(int gridCol, int width);
    // The width a table column needs for its title, at least the default.
    int TitleWidth(int gridCol) const;
    // Columns as wide as their titles, the number column as its widest number;
    // the least width keeps the first two table columns in sight.
    void FitHeaders();
    // The grid's columns at the widths they need (the room the last one took
    // beside the table left out), the number column included.
    int GridPartWidth() const;
    // The grid's box with the grid's frame and vertical scroll bar showing
    // the number column and the first two table columns (one when there is
    // one).
    int GridLeastWidth() const;
    // The info pane's longest word with the pane's margins.
    int InfoLeastWidth() const;
    // Sizes the info pane to the room the grid leaves it: up to its own
    // width, down to its longest word, else out of sight.
    void PlaceInfo();
    // The least height: the designed one, or more where the toolbar's
    // commands (as many as are shown) need it to show every one.
    void FitToolbarHeight();
    // The file name's strip: "Имя файла: " and the path, shortened in the
    // middle with the whole path as its tooltip when the strip is narrower.
    void ShowFileName();
    void CreateActions();
    void MoveGridRow(int from, int to);

    bool FDeleting = false;
    bool FFitting = false;
    int FFillCol = -1; // grid column that took the room beside the table
    int FFill = 0;     // pixels it took beyond its own width
    bool FAllowEdit = false;
    bool FShowInfo = false;
    QString FCaption;
    QString FFileName;
    QString FInitialDir, FOpenFilter, FSaveFilter, FDefaultExt;
    std::vector<QString> FTitles;
    std::vector<int> FPrecisions;
    std::vector<double> FMultipliers, FMinimums, FMaximums;
    TMatrixEvent FEvent;
    TFormAdditionSegment* FSegmentDialog = nullptr;
    int FMaxLength = 0;
    int FCurCol = 1, FCurRow = 1;
};
