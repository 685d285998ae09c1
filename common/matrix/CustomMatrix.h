#pragma once
// The one interface through which every table of doubles is read and written:
// cells are addressed column first, then row, both counted from 0. A row is
// one record (one line of a matrix file), a column one quantity.
// Implementations keep the slot order of the five operations. An object is
// never deleted through the interface, so its destructor is protected.
template <class T> class ICustomMatrix {
public:
    virtual int SetSize(unsigned cols, unsigned rows) = 0;
    virtual unsigned Rows() const = 0;
    virtual unsigned Cols() const = 0;
    virtual T GetValue(unsigned col, unsigned row) const = 0;
    virtual int SetValue(unsigned col, unsigned row, T value) = 0;

protected:
    ICustomMatrix() = default;
    ICustomMatrix(const ICustomMatrix&) = default;
    ICustomMatrix& operator=(const ICustomMatrix&) = default;
    ~ICustomMatrix() = default;
};

// Copies every cell of source into target, resizing the target first when its
// counts differ. A target that keeps fewer rows or columns than asked (one
// that caps its size) gets only the cells it has. Always 0.
[[nodiscard]] int CopyCustomMatrix(const ICustomMatrix<double>* source, ICustomMatrix<double>* target);
