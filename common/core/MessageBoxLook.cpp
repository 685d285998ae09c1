#include "core/MessageBoxLook.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QPushButton>
#include <mutex>

namespace Torvel {
namespace {

std::mutex g_lookLock;
WindowLook g_look;

QMessageBox::Icon ToQtIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::ButtonRole RoleOf(int id) {
    switch (id) {
    case pbOK:
    case pbYes:
        return QMessageBox::AcceptRole;
    case pbNo:
        return QMessageBox::NoRole;
    case pbCancel:
    case pbAbort:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::ActionRole;
    }
}

// The box's picture drawn for its screen's pixels: the style's own are
// 32-pixel bitmaps, blown up into blocks at a large scale factor.
QPixmap BoxPicture(PromptIcon icon, int side, qreal ratio) {
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(int(side * 0.62));
    p.setFont(font);
    const auto sign = [&](const QColor& colour, const QString& text, const QRectF& where) {
        p.setPen(colour);
        p.drawText(where, Qt::AlignCenter, text);
    };
    switch (icon) {
    case PromptIcon::Warning: {
        const QPolygonF triangle{{area.center().x(), area.top()}, area.bottomRight(), area.bottomLeft()};
        p.setPen(QPen(QColor(0x8a, 0x5c, 0x00), side / 24.0));
        p.setBrush(QColor(0xf5, 0xb4, 0x00));
        p.drawPolygon(triangle);
        sign(QColor(0x20, 0x20, 0x20), QStringLiteral("!"), area.adjusted(0, side * 0.14, 0, 0));
        break;
    }
    case PromptIcon::Error:
    case PromptIcon::Question:
    case PromptIcon::Information: {
        const QColor fill = icon == PromptIcon::Error ? QColor(0xd3, 0x2f, 0x2f) : QColor(0x2b, 0x6c, 0xc4);
        p.setPen(QPen(fill.darker(140), side / 24.0));
        p.setBrush(fill);
        p.drawEllipse(area);
        if (icon == PromptIcon::Error) {
            p.setPen(QPen(Qt::white, side * 0.11, Qt::SolidLine, Qt::RoundCap));
            const QRectF cross = area.adjusted(side * 0.26, side * 0.26, -side * 0.26, -side * 0.26);
            p.drawLine(cross.topLeft(), cross.bottomRight());
            p.drawLine(cross.topRight(), cross.bottomLeft());
        } else {
            sign(Qt::white, icon == PromptIcon::Question ? QStringLiteral("?") : QStringLiteral("i"), area);
        }
        break;
    }
    default:
        break;
    }
    return pixmap;
}

// Keeps the box's picture drawn for the screen it is on: as it is shown, and
// again once the box has redone its own (a new style, another screen).
class CBoxPicture : public QObject {
public:
    CBoxPicture(QMessageBox* box, PromptIcon icon) : QObject(box), m_box(box), m_icon(icon) {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_box) {
            if (e->type() == QEvent::Show)
                Apply();
            else if (e->type() == QEvent::StyleChange || e->type() == QEvent::ScreenChangeInternal)
                QMetaObject::invokeMethod(this, &CBoxPicture::Apply, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }
    void Apply() {
        auto* label = m_box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        if (!label)
            return;
        const int side = m_box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, m_box);
        label->setPixmap(BoxPicture(m_icon, side, m_box->devicePixelRatioF()));
    }

private:
    QMessageBox* m_box;
    PromptIcon m_icon;
};

PromptIcon FromQtIcon(QMessageBox::Icon icon) {
    for (PromptIcon p :
         {PromptIcon::Error, PromptIcon::Question, PromptIcon::Warning, PromptIcon::Information})
        if (ToQtIcon(p) == icon)
            return p;
    return PromptIcon::None;
}

} // namespace

void SetMessageBoxLook(WindowLook look) {
    std::lock_guard<std::mutex> g(g_lookLock);
    g_look = std::move(look);
}

void ApplyWindowLook(QWidget* window) {
    WindowLook look;
    {
        std::lock_guard<std::mutex> g(g_lookLock);
        look = g_look;
    }
    if (look)
        look(window);
}

std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& r) {
    auto box =
        std::make_unique<QMessageBox>(ToQtIcon(r.icon), r.caption, r.text, QMessageBox::NoButton, r.parent);
    // Messages name files and peers: a tag-like name on the first line would
    // otherwise make the box lay the text out as HTML and load what it names.
    box->setTextFormat(Qt::PlainText);
    if (r.systemModal)
        box->setWindowModality(Qt::ApplicationModal);
    if (r.opacity < 1.0)
        box->setWindowOpacity(r.opacity);
    for (const auto& [id, caption] : r.buttons) {
        QPushButton* b = box->addButton(caption, RoleOf(id));
        b->setProperty("promptButton", id);
        if (id == r.defaultButton)
            box->setDefaultButton(b);
    }
    // The row hands a Tab that reaches it to its first button, and it stands
    // in the focus chain before a button the layout moves to the end of the
    // row: Tab from the one before skipped that button (in an
    // abort/retry/ignore box "Прервать" was reached once, never again). The
    // box itself gives the default button the focus as it comes up.
    if (auto* row = box->findChild<QDialogButtonBox*>())
        row->setFocusProxy(nullptr);
    ApplyWindowLook(box.get());
    if (box->icon() != QMessageBox::NoIcon)
        new CBoxPicture(box.get(), r.icon);
    return box;
}

void ApplyBoxLook(QMessageBox* box) {
    ApplyWindowLook(box);
    if (box->icon() != QMessageBox::NoIcon)
        new CBoxPicture(box, FromQtIcon(box->icon()));
}

} // namespace Torvel
