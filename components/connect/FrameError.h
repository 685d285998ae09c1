#pragma once
// TFrameError: the connection dialog's status page: a headline naming the
// host with a failure or success picture, the status text and a hint what
// OK does next.
#include "theme/KelShader.h"

#include <QLabel>
#include <QWidget>

class TFrameError : public QWidget {
    Q_OBJECT
public:
    explicit TFrameError(QWidget* owner = nullptr);

    TKelShader* KelShader1 = nullptr; // top band, 41 px
    QLabel* Image1 = nullptr;         // failure picture (every state but connected)
    QLabel* Image2 = nullptr;         // success picture (connected)
    QLabel* LabelTop = nullptr;       // centred headline, word wrap, font 4 points larger
    TKelShader* KelShader2 = nullptr; // the rest
    QLabel* LabelError = nullptr;     // the status text, font 2 points larger
    QLabel* LabelHint = nullptr;      // bottom line, font 2 points larger, italic
};
