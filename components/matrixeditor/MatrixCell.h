#pragma once
// One cell's text in the matrix editor's grid. A table of a million rows
// holds millions of cells, nearly all short numbers: a text of up to 23
// Latin-1 characters is kept inside the cell itself and any other in a
// string of its own, so that building the table allocates nothing per
// number and a cell takes 24 bytes. Cells move as plain memory (the grid's
// list relocates them when rows come or go).
#include <QString>
#include <QtGlobal>

class CMatrixCell {
public:
    CMatrixCell() noexcept = default;
    CMatrixCell(const CMatrixCell& other);
    CMatrixCell(CMatrixCell&& other) noexcept;
    CMatrixCell& operator=(const CMatrixCell& other);
    CMatrixCell& operator=(CMatrixCell&& other) noexcept;
    ~CMatrixCell();

    QString Text() const;
    bool Equals(const QString& text) const;
    void SetText(const QString& text);

private:
    static constexpr int kInline = 23;
    static constexpr unsigned char kLong = 0xFF;
    QString* LongText() const;
    void Release() noexcept;

    // Bytes 0..22 an inline text, byte 23 its length; with kLong there,
    // the first bytes hold the address of the string on the heap.
    alignas(QString*) unsigned char FBytes[kInline + 1] = {};
};

Q_DECLARE_TYPEINFO(CMatrixCell, Q_RELOCATABLE_TYPE);
