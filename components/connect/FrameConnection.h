#pragma once
// TFrameConnection: the connection dialog's progress page: a message over
// two pictures (this computer and the instrument) joined by a dotted line
// that grows towards the instrument while the connection is made, and a
// line of detail below.
#include "theme/KelShader.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

class TFrameConnection : public QWidget {
    Q_OBJECT
public:
    explicit TFrameConnection(QWidget* owner = nullptr);

    TKelShader* KelShader1 = nullptr; // top band, 89 px
    QLabel* Message = nullptr;        // centred headline, font 4 points larger
    QLabel* Image2 = nullptr;         // 48 x 48 picture at the left
    QLabel* Image1 = nullptr;         // picture at the right
    QWidget* Shape1 = nullptr;        // dotted 3-pixel line between the pictures
    TKelShader* KelShader2 = nullptr; // the rest
    QLabel* Label1 = nullptr;         // detail text, font 2 points larger
    QTimer* Timer1 = nullptr;         // 250 ms

    // One tick of the line: one pixel longer until it reaches the right
    // picture, then 3 px short of it.
    void Timer1Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceTop();
};
