#include "controls/KelImageList.h"

#include "gui/GuiLibrary.h"

#include <QImage>

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), m_width(width), m_height(height) {}

QPixmap TImageList::Fitted(const QPixmap& picture) const {
    if (picture.isNull() || PictureSize(picture) == QSize(m_width, m_height))
        return picture;
    const qreal scale = picture.devicePixelRatio();
    QPixmap scaled =
        picture.scaled(QSize(m_width, m_height) * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(scale);
    return scaled;
}

int TImageList::Add(const QPixmap& picture) {
    m_images.push_back(Fitted(picture));
    m_painters.emplace_back();
    return Count() - 1;
}

int TImageList::AddDrawn(std::function<QPixmap()> draw) {
    m_images.emplace_back();
    m_painters.push_back(std::move(draw));
    return Count() - 1;
}

int TImageList::AddIcon(const QIcon& icon) {
    // The icon's own picture for the screen's pixels; an icon without one
    // that large gives its largest, which keeps fewer device pixels.
    return Add(icon.pixmap(QSize(m_width, m_height), PictureScale()));
}

void TImageList::Clear() {
    m_images.clear();
    m_painters.clear();
}

QPixmap TImageList::Picture(int index) const {
    if (index >= 0 && index < Count()) {
        const size_t i = size_t(index);
        if (m_painters[i]) {
            // Taken out first: a painter is called once, whatever it does.
            const std::function<QPixmap()> draw = std::move(m_painters[i]);
            m_painters[i] = nullptr;
            m_images[i] = Fitted(draw());
        }
        return m_images[i];
    }
    return ScaledPicture(m_width, m_height);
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
