/*
 * Builds a status page of two stacked bands and leaves all its texts empty. The upper band holds a
 * row of two pictures and a headline, the lower one the status text above a hint. Nothing here
 * chooses between the failure and the success picture: both are in the row, and the user of the
 * page sets their visibility and the texts through the public fields.
 */
#include "connect/FrameError.h"

#include "connect/ConnectPictures.h"
#include "theme/ShaderText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
QFont StatusFont(const QFont& f, int points, bool italic = false) {
    QFont out = f;
    out.setPointSizeF(out.pointSizeF() + points);
    // Set in both cases, so an italic base font comes out upright unless italic is asked for.
    out.setItalic(italic);
    return out;
}
} // namespace

TFrameError::TFrameError(QWidget* owner) : QWidget(owner) {
    resize(338, 132);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    KelShader1 = new TKelShader(this);
    // The margins of 4 px above and below leave 33 px, just enough for the 32 px pictures.
    KelShader1->setFixedHeight(41);
    layout->addWidget(KelShader1);
    auto* top = new QHBoxLayout(KelShader1);
    top->setContentsMargins(4, 4, 4, 4);
    Image1 = new QLabel(KelShader1);
    Image1->setPixmap(ConnectPicture(EConnectPicture::Failure, 32));
    Image1->setFixedWidth(32);
    Image2 = new QLabel(KelShader1);
    Image2->setPixmap(ConnectPicture(EConnectPicture::Success, 32));
    Image2->setFixedWidth(32);
    LabelTop = new QLabel(KelShader1);
    LabelTop->setAlignment(Qt::AlignCenter);
    LabelTop->setWordWrap(true);
    LabelTop->setTextFormat(Qt::PlainText);
    LabelTop->setFont(StatusFont(font(), 4));
    top->addWidget(Image1);
    top->addWidget(Image2);
    // Only the headline stretches, and a hidden picture takes no room in the row, so the headline
    // gets its space.
    top->addWidget(LabelTop, 1);
    // The headline names the address the page is about: read as body text.
    KeepLabelsReadable(KelShader1, {LabelTop});

    KelShader2 = new TKelShader(this);
    layout->addWidget(KelShader2, 1);
    auto* body = new QVBoxLayout(KelShader2);
    LabelError = new QLabel(KelShader2);
    LabelError->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelError->setWordWrap(true);
    LabelError->setTextFormat(Qt::PlainText);
    LabelError->setFont(StatusFont(font(), 2));
    // Lets the operator mark the status text and copy it.
    LabelError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelHint = new QLabel(KelShader2);
    LabelHint->setTextFormat(Qt::PlainText);
    LabelHint->setFont(StatusFont(font(), 2, true));
    body->addWidget(LabelError, 1);
    body->addWidget(LabelHint);
    // The status and the hint are what the operator reads to know why a
    // connection failed: body text, readable on the face in every theme.
    KeepLabelsReadable(KelShader2, {LabelError, LabelHint});
}
