#pragma once
// TKelBarButton: a button of the side panel's bar: a picture and a caption
// (picture centred alone, or left of the caption), a border whose colour,
// bevel width and inner border colour mark the selected container, and
// colours that follow a style number.
#include "gui/KelColor.h"

#include <QAbstractButton>
#include <QPixmap>

class TKelBarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum EPictureAlignment { paCenter, paLeft };

    explicit TKelBarButton(QWidget* parent = nullptr);

    void SetComponentStyle(int style);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor color);
    TColor InnerBorderColor() const { return FInnerBorderColor; }
    void SetInnerBorderColor(TColor color);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor color);
    EPictureAlignment PictureAlignment() const { return FPictureAlignment; }
    void SetPictureAlignment(EPictureAlignment alignment);
    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& picture);
    // Shows the caption beside the picture (the caption bar) or only the picture.
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor FColor = 0xF2E9E6;
    TColor FColorDown = 0x68CFFE;
    TColor FBorderColor = 13679515;
    TColor FInnerBorderColor = clNone;
    TColor FFontColor = clBlack;
    int FBevelWidth = 0;
    EPictureAlignment FPictureAlignment = paCenter;
    QPixmap FPicture;
    bool FShowCaption = false;
};
