#include "controls/KelImageList.h"

#include <QImage>

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), m_width(width), m_height(height) {}

int TImageList::Add(const QPixmap& picture) {
    if (picture.size() == QSize(m_width, m_height))
        m_images.push_back(picture);
    else
        m_images.push_back(
            picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

void TImageList::Clear() {
    m_images.clear();
}

QPixmap TImageList::Picture(int index) const {
    if (index >= 0 && index < Count())
        return m_images[size_t(index)];
    QPixmap empty(m_width, m_height);
    empty.fill(Qt::transparent);
    return empty;
}

namespace {
// Rows from the top: 3 empty, then widths 7, 5, 3, 1 centred, one empty.
QPixmap Arrow(bool up) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const int widths[] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i) {
        const int row = up ? 4 - i : 3 + i; // the up arrow is the down arrow flipped
        const int left = (7 - widths[i]) / 2;
        for (int x = left; x < left + widths[i]; ++x)
            img.setPixelColor(x, row, Qt::black);
    }
    return QPixmap::fromImage(img);
}
} // namespace

TKelDataModule::TKelDataModule(QObject* owner) : QObject(owner), m_imageList(new TImageList(8, 8, this)) {
    m_imageList->Add(Arrow(false));
    m_imageList->Add(Arrow(true));
}
