/*
 * Builds a frame inside a window the fixture owns and turns cell positions into model reads, model
 * writes and mouse or key events. Construction sets the number format, sizes the table and shows
 * the window; destruction puts the system format back, so two fixtures with overlapping lifetimes
 * would disturb each other. Positions are given as column, then row, both counted from 1 for the
 * table's own cells.
 */
#pragma once
// A matrix editor frame in a shown window, with scripted prompts, the
// Russian number format and helpers that drive the grid with real input.
#include "PromptScript.h"
#include "entry/KelSpinEdit.h"
#include "matrixeditor/AdvStringGridKelEditor.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "matrixeditor/MatrixGrid.h"
#include "text/NumberText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QTest>
#include <memory>
#include <vector>

// An editor filling `window`, as a program shows it, with `flags` set.
inline TFrameEditMatrix* EditorFillingWindow(QWidget& window, std::uint8_t flags) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the frame's parent and deletes it, so the returned pointer must not outlive
    // the window.
    auto* frame = new TFrameEditMatrix(&window);
    layout->addWidget(frame);
    frame->SetFlags(flags);
    return frame;
}

struct MatrixFrameFixture {
    Torvel::PromptScript prompts;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Must stay declared after the window, since members are initialised in order and this one
    // takes the window as its parent and owner.
    TFrameEditMatrix* frame = new TFrameEditMatrix(window.get());

    explicit MatrixFrameFixture(unsigned cols = 1, unsigned rows = 0, std::uint8_t flags = emfAllowEdit) {
        Torvel::SetNumberFormat({QLatin1Char(','), QChar(0xA0)});
        window->resize(700, 500);
        frame->SetFlags(flags);
        frame->SetSize(cols, rows);
        // No layout manages the frame here, so its size is set by hand to fit inside the window.
        frame->resize(600, 480);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        QApplication::processEvents();
    }
    ~MatrixFrameFixture() { Torvel::UseSystemNumberFormat(); }

    TMatrixGrid* Grid() const { return frame->StringGrid; }
    QString Cell(int gridCol, int gridRow) const { return Grid()->Model()->Cell(gridCol, gridRow); }
    void SetCell(int gridCol, int gridRow, const QString& text) {
        Grid()->Model()->SetCell(gridCol, gridRow, text);
    }
    // Column 0 of the table from top to bottom.
    std::vector<QString> Column(int gridCol = 1) const {
        std::vector<QString> out;
        // Table row r is grid row r + 1: three rows are read from grid rows 1, 2 and 3.
        for (unsigned r = 0; r < frame->Rows(); ++r)
            out.push_back(Cell(gridCol, int(r) + 1));
        return out;
    }
    void Fill(int gridCol, const std::vector<QString>& texts) {
        for (size_t i = 0; i < texts.size(); ++i)
            SetCell(gridCol, int(i) + 1, texts[i]);
    }
    // The centre of a grid cell in the viewport.
    QPoint CellPoint(int gridCol, int gridRow) const {
        // Qt's index takes the row first and counts from 0, so cell (2, 1) becomes index(0, 1).
        return Grid()->visualRect(Grid()->Model()->index(gridRow - 1, gridCol - 1)).center();
    }
    void ClickCell(int gridCol, int gridRow) {
        Grid()->setFocus();
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(gridCol, gridRow));
    }
    void OpenEditor(int gridCol, int gridRow) {
        ClickCell(gridCol, gridRow);
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(gridCol, gridRow));
    }
    TKelSpinEdit* Editor() const { return frame->CellEditor->SpinEdit(); }
    // The editor may be null, and a hidden one counts as closed.
    bool EditorOpen() const { return Editor() && Editor()->isVisible(); }
    // Keys to whatever has the focus in the window.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        QTest::keyClick(w ? w : Grid(), key, mods);
    }
    void Type(const QString& text) {
        for (QChar c : text) {
            // The focus is looked up anew for each character, because the first one can open a
            // cell editor that must receive the rest.
            QWidget* w = QApplication::focusWidget();
            QTest::keyClick(w ? w : Grid(), c.toLatin1() ? c.toLatin1() : char(0), Qt::NoModifier);
        }
    }
};
