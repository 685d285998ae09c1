#pragma once
// A list of equally sized pictures, shared by the controls that show icons.
// Sizes are logical pixels; a picture may have more device pixels (a screen
// scaled by 1.5 or 2 shows it sharp).
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <functional>
#include <vector>

class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(int width = 16, int height = 16, QObject* parent = nullptr);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }
    // Adds a picture (scaled to the list's size when it differs, keeping its
    // device pixels to a logical one); returns its index.
    int Add(const QPixmap& picture);
    // Adds an icon drawn at the list's size for the sharpest screen.
    int AddIcon(const QIcon& icon);
    // Adds a picture that `draw` paints when it is first asked for (fitted as
    // Add fits one); returns its index. Lists of many pictures of which a few
    // show at a time cost only what they show.
    int AddDrawn(std::function<QPixmap()> draw);
    void Clear();
    // The picture at index, or an empty (transparent) picture of the list's size.
    QPixmap Picture(int index) const;

private:
    QPixmap Fitted(const QPixmap& picture) const;

    int m_width, m_height;
    // A picture not drawn yet is null beside its painter.
    mutable std::vector<QPixmap> m_images;
    mutable std::vector<std::function<QPixmap()>> m_painters;
};

// Holds the two 8 x 8 sort arrows: 0 points down, 1 points up.
class TKelDataModule : public QObject {
    Q_OBJECT
public:
    explicit TKelDataModule(QObject* owner = nullptr);
    TImageList* ImageList() const { return m_imageList; }

private:
    TImageList* m_imageList;
};
