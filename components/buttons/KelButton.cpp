#include "buttons/KelButton.h"

#include "controls/KelImageList.h"
#include "gui/GuiLibrary.h"
#include "gui/TextAdvance.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>

TKelButton::TKelButton(QWidget* parent)
    : TKelComponentBase(parent),
      m_link({this, [this] { return GetCaption(); }, [this](const QString& t) { SetCaption(t); },
              [this] { return m_pressed; },
              [this](bool v) {
                  if (m_downButton)
                      SetPressedState(v);
              },
              [this](bool e) { SetEnabled(e); }}) {
    m_savedColor = Color();
    m_savedSecondColor = SecondColor();
    m_flashColor = ErrorColor();
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_iconImage = new QLabel(this);
    m_iconImage->setAttribute(Qt::WA_TranslucentBackground);
    m_iconImage->resize(4, 4);
    RouteMouse(m_label);
    RouteMouse(m_iconImage);
    m_flashTimer = new QTimer(this);
    m_flashTimer->setInterval(kFlashMs);
    m_flashTimer->setSingleShot(true);
    connect(m_flashTimer, &QTimer::timeout, this, [this] { OnFalseStateTimer(); });
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget*, QWidget* now) { CMFocusChanged(now); });
    setFocusPolicy(Qt::StrongFocus);
    SetFontToChildren();
}

TKelButton::~TKelButton() {
    // The focus leaves this button while its base parts are destroyed.
    disconnect(m_focusConnection);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

// ---- pressed state and flash ----

void TKelButton::SetPressedState(bool p) {
    if (p == m_pressed)
        return;
    if (m_downButton && m_mouseDown)
        m_pressed = !(m_wasPressed && !p);
    else
        m_pressed = p;
    if (!m_wasPressed && p) {
        m_savedColor = Color();
        m_savedSecondColor = SecondColor();
    }
    SetMainColor(m_pressed ? m_downColor : m_savedColor);
    SetSecondColor(m_pressed ? m_downColor : m_savedSecondColor);
    if ((m_wasPressed || !m_downButton) && !m_mouseDown)
        m_wasPressed = false;
    update();
}

void TKelButton::SetFalsePressedState(bool f) {
    if (f) {
        m_savedColor = Color();
        m_savedSecondColor = SecondColor();
    }
    SetMainColor(f ? m_flashColor : m_savedColor);
    SetSecondColor(f ? m_flashColor : m_savedSecondColor);
    update();
}

bool TKelButton::IsFlashing() const {
    return m_flashTimer->isActive();
}

void TKelButton::OnFalseStateTimer() {
    m_flashTimer->stop();
    SetFalsePressedState(false);
}

void TKelButton::SetDownColor(TColor c) {
    m_downColor = c;
    if (m_pressed)
        update();
}

// ---- mouse and keyboard ----

void TKelButton::InternalOnMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // A flash still running would otherwise be saved as the colour to restore.
    if (m_flashTimer->isActive())
        OnFalseStateTimer();
    m_mouseDown = true;
    m_wasPressed = m_pressed && m_downButton;
    SetPressedState(true);
}

void TKelButton::KelMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                            int y) {
    if (GetEnabled())
        InternalOnMouseUp(sender, button, shift, x, y);
}

void TKelButton::InternalOnMouseUp(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (m_wasPressed || !m_downButton) {
        SetPressedState(false);
        m_wasPressed = false;
    }
    if (m_mouseDown && button == Qt::LeftButton) {
        const QPoint p = CursorPosInControl();
        if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height()) {
            InternalOnClick(this);
        } else {
            if (m_flashTimer->isActive())
                OnFalseStateTimer();
            SetFalsePressedState(true);
            m_flashTimer->start();
        }
    } else if (!m_mouseDown) {
        InternalOnClick(this);
    }
    m_mouseDown = false;
}

void TKelButton::KeyDown(int& key, Qt::KeyboardModifiers shift) {
    // Enter and Escape are the window's dialog keys before they are this
    // button's own: Escape belongs to a cancel button even while another
    // button has the focus.
    if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        SendDialogKey(this, key, shift)) {
        key = 0;
        return;
    }
    if (hasFocus() && !m_pressed && key == Qt::Key_Space) {
        InternalOnMouseDown(nullptr, Qt::LeftButton, shift, 0, 0);
        m_mouseDown = false;
        key = 0;
    }
}

void TKelButton::KeyUp(int& key, Qt::KeyboardModifiers shift) {
    if (hasFocus() && m_pressed && key == Qt::Key_Space) {
        InternalOnMouseUp(nullptr, Qt::LeftButton, shift, 0, 0);
        key = 0;
    }
}

void TKelButton::KeyPress(QChar& key) {
    if (m_modalResult != 0 && (key == QChar(27) || key == QChar(13))) {
        InternalOnClick(this);
        key = QChar();
    }
}

bool TKelButton::CMDialogKey(int key, Qt::KeyboardModifiers shift) {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool mods = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
    if (((enter && m_active) || (key == Qt::Key_Escape && m_cancel)) && !mods && isVisible() && isEnabled()) {
        InternalOnClick(this);
        return true;
    }
    return false;
}

bool TKelButton::SendDialogKey(QWidget* from, int key, Qt::KeyboardModifiers shift) {
    if (!from)
        return false;
    const QList<TKelButton*> buttons = from->window()->findChildren<TKelButton*>();
    for (TKelButton* b : buttons)
        if (b->CMDialogKey(key, shift))
            return true;
    return false;
}

void TKelButton::CMFocusChanged(QWidget* focused) {
    // Only a plain button (not a subclass) taking the focus takes over Enter.
    if (focused && focused->metaObject() == &TKelButton::staticMetaObject)
        m_active = focused == this;
    else
        m_active = m_default;
}

void TKelButton::SetDefault(bool v) {
    m_default = v;
    m_active = v;
}

void TKelButton::WatchWindow() {
    QWidget* w = window();
    if (w == m_watchedWindow || w == this)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    w->installEventFilter(this);
}

void TKelButton::showEvent(QShowEvent* e) {
    TKelComponentBase::showEvent(e);
    WatchWindow();
}

bool TKelButton::eventFilter(QObject* watched, QEvent* e) {
    // The window is watched for its dialog keys only: its mouse events (a
    // release another button ignored, a click on a bare area) are not this
    // button's presses.
    if (watched == m_watchedWindow) {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        return CMDialogKey(ke->key(), ke->modifiers());
    }
    return TKelComponentBase::eventFilter(watched, e);
}

void TKelButton::SetBlockFocus(bool v) {
    m_blockFocus = v;
    setFocusPolicy(v ? Qt::NoFocus : Qt::StrongFocus);
}

void TKelButton::SetFocus() {
    if (!m_blockFocus)
        TKelComponentBase::SetFocus();
}

void TKelButton::focusInEvent(QFocusEvent* e) {
    if (m_blockFocus) { // never keeps the focus, never shows the focus frame
        if (QWidget* next = nextInFocusChain(); next && next != this)
            next->setFocus();
        else
            clearFocus();
        return;
    }
    TKelComponentBase::focusInEvent(e);
}

// ---- click and action ----

void TKelButton::InternalOnClick(QObject* sender) {
    if (m_modalResult != 0)
        if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog != static_cast<QWidget*>(this))
            dialog->done(m_modalResult);
    if (QAction* action = m_link.Action()) {
        if (action->isCheckable())
            action->setChecked(m_downButton ? m_pressed : !action->isChecked());
        emit action->triggered(action->isChecked());
        return;
    }
    TKelComponentBase::InternalOnClick(sender);
}

void TKelButton::SetAction(QAction* action) {
    m_link.Assign(action);
}

// ---- caption and arrangement ----

QString TKelButton::GetCaption() const {
    return HasChild() ? TKelComponentBase::GetCaption() : m_label->text();
}

void TKelButton::SetCaption(const QString& text) {
    if (HasChild()) {
        GetCaptionLabel()->setText(text);
        TKelComponentBase::SetCaption(text);
    } else {
        m_label->setText(text);
        GetCaptionLabel()->clear();
        // A longer caption may have to clear the icon, or take more lines.
        if (WrapText())
            InternalArrangeControls();
        else
            ArrangeControls();
    }
}

void TKelButton::ArrangeControls() {
    if (!m_label)
        return;
    const int bw = BorderWidth();
    const QSize img = m_iconImage->size();
    // Beside a text the icon stands at the left border; alone it is centred.
    const bool alone = !HasChild() && m_label->text().trimmed().isEmpty();
    m_iconImage->move(!alone && img.width() + 2 * bw < width() ? bw : (width() - img.width()) / 2,
                      (height() - img.height()) / 2);
    m_iconImage->setVisible(!IsChild() && !m_iconImage->pixmap().isNull());
    if (HasChild()) {
        int top = bw;
        if (!GetCaptionLabel()->text().trimmed().isEmpty())
            top += CaptionHeight() + bw;
        m_label->setGeometry(bw, top, width() - GetChild()->GetChildRectWidth() - 2 * bw,
                             height() - top - bw);
        m_pressedRect = m_label->geometry();
    } else {
        // The text's room within the border, never lower than one line of
        // text while the frame leaves it space; with WrapText a text too wide
        // for it takes more lines and the button grows by them.
        const QFontMetrics fm(m_label->font());
        const QString text = m_label->text();
        const int across = width() - 2 * bw + 1;
        const bool wrap = WrapText() && across > 0 && TextAdvance(m_label->font(), text) > across;
        m_label->setWordWrap(wrap);
        const int textHeight =
            wrap ? fm.boundingRect(QRect(0, 0, across, 1 << 20), Qt::TextWordWrap | Qt::AlignCenter, text)
                       .height()
                 : fm.height();
        SetOwnTextExtra(std::max(0, textHeight - fm.height()));
        const int inner = std::max(height() - 2 * bw + 1, std::min(height() - 2, textHeight));
        QRect room(bw, (height() - inner) / 2, across, inner);
        // A caption centred across the whole button would run under the
        // icon: it is then centred in the room right of the icon instead.
        if (m_iconImage->isVisibleTo(this)) {
            const int iconRight = m_iconImage->geometry().right() + 1 + kIconSpacing;
            const int textWidth = TextAdvance(m_label->font(), text);
            if (room.left() + (room.width() - textWidth) / 2 < iconRight)
                room.setLeft(iconRight);
        }
        m_label->setGeometry(room);
        if (IsChild())
            m_pressedRect = m_label->geometry();
    }
}

bool TKelButton::AddChild(TKelComponentBase* control) {
    const bool ok = TKelComponentBase::AddChild(control);
    if (ok && control && !qobject_cast<TKelButton*>(control)) {
        GetCaptionLabel()->setText(control->GetCaption());
        TKelComponentBase::SetCaption(control->GetCaption());
    }
    ArrangeControls();
    return ok;
}

TKelComponentBase* TKelButton::RemoveChild() {
    TKelComponentBase* c = TKelComponentBase::RemoveChild();
    GetCaptionLabel()->clear();
    TKelComponentBase::SetCaption(QString());
    ArrangeControls();
    return c;
}

// ---- icon ----

int TKelButton::GreyLevel(int r, int g, int b) {
    const double v = (0.21 * r + 0.71 * g + 0.07 * b) * 0.8 + 25.5;
    return int(std::clamp(v, 10.0, 240.0));
}

void TKelButton::SetIcon(const QPixmap& bitmap) {
    m_iconCopy = bitmap;
    QImage grey = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            const int g = GreyLevel(qRed(p), qGreen(p), qBlue(p));
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    m_greyIcon = QPixmap::fromImage(grey);
    ShowIcon(GetEnabled() ? m_iconCopy : m_greyIcon);
}

void TKelButton::ShowIcon(const QPixmap& pm) {
    m_iconImage->setPixmap(pm);
    m_iconImage->resize(pm.isNull() ? QSize(4, 4) : PictureSize(pm));
    ArrangeControls();
    m_iconImage->update();
}

QPixmap TKelButton::ShownIcon() const {
    return m_iconImage->pixmap();
}

void TKelButton::ChangeIcon() {
    if (m_imageList && m_imageIndex >= -1 && m_imageIndex < m_imageList->Count())
        SetIcon(m_imageIndex == -1 ? QPixmap() : m_imageList->Picture(m_imageIndex));
}

void TKelButton::SetImageIndex(int index) {
    m_imageIndex = index;
    ChangeIcon();
}

void TKelButton::SetImageList(TImageList* list) {
    m_imageList = list;
    ChangeIcon();
}

void TKelButton::SetPictureEnabled(const QPixmap& picture) {
    m_picture = picture;
    OnGlyphChanged();
}

void TKelButton::SetPictureDisabled(const QPixmap& picture) {
    m_pictureDisabled = picture;
    OnGlyphChanged();
}

void TKelButton::OnGlyphChanged() {
    ShowIcon(GetEnabled() ? m_picture : m_pictureDisabled);
}

void TKelButton::SetEnabled(bool e) {
    TKelComponentBase::SetEnabled(e);
    m_label->setEnabled(e);
    if (e)
        ShowIcon(!m_picture.isNull() ? m_picture : m_iconCopy);
    else
        ShowIcon(!m_pictureDisabled.isNull() ? m_pictureDisabled : m_greyIcon);
}

// ---- style and painting ----

void TKelButton::SetComponentStyle(int style) {
    TKelComponentBase::SetComponentStyle(style);
    m_savedColor = Color();
    m_savedSecondColor = SecondColor();
    switch (style) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        m_downColor = 0x68CFFE;
        break;
    case 3:
        m_downColor = 0xB59285;
        break;
    case 6:
        m_downColor = 0xDBCDBF;
        break;
    case 10:
        m_downColor = 0xF6D698;
        break;
    case 11:
        m_downColor = 0xFCE9D8;
        break;
    case 12:
        m_downColor = 0xFF9933;
        break;
    case 13:
    case 14:
    case 15:
        m_downColor = 0x71D6FB;
        break;
    case 16:
    case 17:
    case 18:
    case 19:
        m_downColor = 0xF7E0C9;
        break;
    case 21:
    case 22:
        m_downColor = 0xE3BDA3;
        break;
    case 23:
        m_downColor = 0x444444;
        break;
    default:
        break;
    }
}

void TKelButton::SetAppearance(const TGlowButtonAppearance* appearance) {
    TKelComponentBase::SetAppearance(appearance);
    SetDownColor(appearance ? appearance->ColorDown : kDefaultDownColor);
}

void TKelButton::paintEvent(QPaintEvent* e) {
    TKelComponentBase::paintEvent(e);
    if (!(HasChild() || IsChild()) || !m_pressed)
        return;
    QPainter p(this);
    p.setPen(QPen(TColorToQColor(m_downColor), 1));
    p.setBrush(TColorToQColor(ToColor()));
    p.drawRoundedRect(m_pressedRect.adjusted(0, 0, -1, -1), 2, 2);
    p.setPen(GetEnabled() ? palette().color(QPalette::WindowText) : TColorToQColor(clGrayText, palette()));
    p.setFont(font());
    p.drawText(m_label->geometry(), Qt::AlignCenter | Qt::TextSingleLine, m_label->text());
}
