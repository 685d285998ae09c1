/*
 * Builds a progress page whose movement comes from a timer alone and measures nothing of the
 * connection itself. The constructor makes the widgets, then PlaceTop positions the contents of
 * the top band by hand, and does so again whenever eventFilter sees that band resized. Timer1Timer
 * and PlaceTop share the width of Shape1: the timer lengthens it, and PlaceTop keeps the length
 * reached as far as it still fits.
 */
#include "connect/FrameConnection.h"

#include "connect/ConnectPictures.h"
#include "core/Translate.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The dotted line of the progress page.
class TProgressDottedLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(palette().color(QPalette::WindowText), 3, Qt::DotLine);
        p.setPen(pen);
        p.drawLine(0, height() / 2, width(), height() / 2);
    }
};

QFont ProgressFont(const QFont& f, int points) {
    QFont out = f;
    out.setPointSizeF(out.pointSizeF() + points);
    return out;
}

constexpr int kProgressTopHeight = 89;
constexpr int kProgressPicture = 48;
constexpr int kProgressMargin = 16;

} // namespace

TFrameConnection::TFrameConnection(QWidget* owner) : QWidget(owner) {
    resize(346, 115);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    KelShader1 = new TKelShader(this);
    KelShader1->setFixedHeight(kProgressTopHeight);
    layout->addWidget(KelShader1);
    Message = new QLabel(_("Подключение к прибору..."), KelShader1);
    Message->setAlignment(Qt::AlignCenter);
    Message->setTextFormat(Qt::PlainText);
    Message->setFont(ProgressFont(font(), 4));
    Image2 = new QLabel(KelShader1);
    Image2->setPixmap(ConnectPicture(EConnectPicture::Computer, kProgressPicture));
    Image2->setFixedSize(kProgressPicture, kProgressPicture);
    Image1 = new QLabel(KelShader1);
    Image1->setPixmap(ConnectPicture(EConnectPicture::NetworkDrive, kProgressPicture));
    Image1->setFixedSize(kProgressPicture, kProgressPicture);
    Shape1 = new TProgressDottedLine(KelShader1);
    Shape1->setObjectName(QStringLiteral("Shape1"));

    KelShader2 = new TKelShader(this);
    layout->addWidget(KelShader2, 1);
    auto* bottom = new QVBoxLayout(KelShader2);
    Label1 = new QLabel(KelShader2);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(ProgressFont(font(), 2));
    bottom->addWidget(Label1);

    // KelShader1 has no layout of its own, so its resizes have to be caught here. PlaceTop reads
    // Message, both pictures and Shape1, which must all exist by now.
    KelShader1->installEventFilter(this);
    PlaceTop();
    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TFrameConnection::Timer1Timer);
    Timer1->start();
}

void TFrameConnection::PlaceTop() {
    const int w = KelShader1->width();
    const int msgHeight = Message->sizeHint().height();
    Message->setGeometry(0, 2, w, msgHeight);
    // The pictures sit 4 px above the band's lower edge (89 - 48 - 4 = 37) unless a tall message
    // pushes them down.
    const int top = std::max(msgHeight + 2, kProgressTopHeight - kProgressPicture - 4);
    Image2->move(kProgressMargin, top);
    Image1->move(std::max(Image2->x() + kProgressPicture + 8, w - kProgressMargin - kProgressPicture), top);
    const int left = Image2->x() + kProgressPicture + 3;
    // A resize keeps the length the timer has reached, cut to the gap. In a band 346 px wide
    // Image1 is at 282 and left is 67, so at most 212 px remain.
    const int width = std::min(std::max(Shape1->width(), 1), std::max(Image1->x() - left - 3, 1));
    Shape1->setGeometry(left, top + kProgressPicture / 2 - 2, width, 5);
}

void TFrameConnection::Timer1Timer() {
    // With that gap of 212 px, lengths up to 215 are let through; 216 passes the edge of Image1
    // and falls back to 212, so a full line still moves.
    Shape1->resize(Shape1->width() + 1, Shape1->height());
    if (Shape1->x() + Shape1->width() > Image1->x())
        Shape1->resize(Image1->x() - Shape1->x() - 3, Shape1->height());
}

bool TFrameConnection::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the event after the new size is set, so PlaceTop reads the new width. The event is
    // not consumed and still reaches the band.
    if (watched == KelShader1 && event->type() == QEvent::Resize)
        PlaceTop();
    return QWidget::eventFilter(watched, event);
}
