/*
 * Stores a cell's text in one of two forms, told apart by the last byte: a length from 0 to 23 for
 * text held inline, or kLong for an owned heap string. SetText picks the form and the other
 * methods branch on that byte. All bytes zero is a valid empty text that owns nothing, the state
 * Release and a move leave behind.
 */
#include "matrixeditor/MatrixCell.h"

#include <cstring>

// The assignment releases the old content first, which is harmless because FBytes starts zeroed.
CMatrixCell::CMatrixCell(const CMatrixCell& other) {
    *this = other;
}

CMatrixCell::CMatrixCell(CMatrixCell&& other) noexcept {
    std::memcpy(FBytes, other.FBytes, sizeof FBytes);
    // Without clearing the source, both cells would delete the same string.
    std::memset(other.FBytes, 0, sizeof other.FBytes);
}

CMatrixCell& CMatrixCell::operator=(const CMatrixCell& other) {
    // Releasing first would wipe the text being copied.
    if (this == &other)
        return *this;
    if (other.FBytes[kInline] == kLong) {
        // A byte copy would share the pointer, so the string is copied through SetText.
        SetText(*other.LongText());
    } else {
        Release();
        std::memcpy(FBytes, other.FBytes, sizeof FBytes);
    }
    return *this;
}

CMatrixCell& CMatrixCell::operator=(CMatrixCell&& other) noexcept {
    if (this != &other) {
        Release();
        std::memcpy(FBytes, other.FBytes, sizeof FBytes);
        std::memset(other.FBytes, 0, sizeof other.FBytes);
    }
    return *this;
}

CMatrixCell::~CMatrixCell() {
    Release();
}

QString* CMatrixCell::LongText() const {
    QString* text = nullptr;
    // The address is copied out bytewise, as FBytes is raw storage and not a QString* object.
    std::memcpy(&text, FBytes, sizeof text);
    return text;
}

void CMatrixCell::Release() noexcept {
    if (FBytes[kInline] == kLong)
        delete LongText();
    std::memset(FBytes, 0, sizeof FBytes);
}

QString CMatrixCell::Text() const {
    if (FBytes[kInline] == kLong)
        return *LongText();
    return QString::fromLatin1(reinterpret_cast<const char*>(FBytes), FBytes[kInline]);
}

bool CMatrixCell::Equals(const QString& text) const {
    if (FBytes[kInline] == kLong)
        return *LongText() == text;
    // An inline text is compared without building a QString.
    if (text.size() != FBytes[kInline])
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() != FBytes[i])
            return false;
    return true;
}

void CMatrixCell::SetText(const QString& text) {
    bool fits = text.size() <= kInline;
    for (qsizetype i = 0; fits && i < text.size(); ++i)
        fits = text[i].unicode() <= 0xFF;
    if (fits) {
        Release();
        for (qsizetype i = 0; i < text.size(); ++i)
            FBytes[i] = static_cast<unsigned char>(text[i].unicode());
        FBytes[kInline] = static_cast<unsigned char>(text.size());
    } else if (FBytes[kInline] == kLong) {
        *LongText() = text;
    } else {
        // Inline bytes own nothing, so they are overwritten without a release.
        QString* copy = new QString(text);
        std::memcpy(FBytes, &copy, sizeof copy);
        FBytes[kInline] = kLong;
    }
}
