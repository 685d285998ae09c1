/*
 * Lets the user choose one of a list of texts by menu, keyboard or wheel. These ways meet in
 * MenuItemSelect, which stores and shows the choice through SetItemIndex and then raises the
 * events; program code calls SetItemIndex directly to stay silent. The menu holds no choice of its
 * own: it is rebuilt from the items and the index each time it is about to show. ArrangeControls
 * places the value text and owns the life of the picture label, which exists only while an image
 * list is set.
 */
#include "controls/KelComboBox.h"

#include "controls/KelImageList.h"
#include "gui/TextAdvance.h"
#include "theme/KelStyleManager.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

// ---- value label ----

TValueLabel::TValueLabel(QWidget* owner) : QLabel(owner), m_comboBox(qobject_cast<TKelComboBox*>(owner)) {
    resize(0, height());
    setAttribute(Qt::WA_TranslucentBackground);
    // A box that keeps room for a second line shows a one-line value where
    // the other boxes show theirs, right under the caption.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

// The height must follow the font here, because ArrangeControls keeps the label's height when the
// text does not wrap.
void TValueLabel::SetLabelFont(const QFont& f) {
    setFont(f);
    resize(width(), QFontMetrics(f).height());
}

// ---- menu ----

TComboPopup::TComboPopup(QWidget* owner)
    : TKelPopupMenu(owner), m_comboBox(qobject_cast<TKelComboBox*>(owner)) {
    connect(this, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
}

TComboPopup::~TComboPopup() {
    clear();
}

void TComboPopup::UpdateMenu() {
    if (!m_comboBox)
        return;
    clear();
    // clear() removes the actions but not their group, so without this each rebuild would leave
    // one more group behind.
    qDeleteAll(findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const QStringList& items = m_comboBox->Items();
    for (int i = 0; i < items.size(); ++i) {
        QAction* a = addAction(items[i]);
        a->setObjectName(QStringLiteral("item%1").arg(i));
        a->setCheckable(true);
        a->setActionGroup(group);
        // An index of -1 leaves every entry unticked.
        a->setChecked(i == m_comboBox->GetItemIndex());
        if (m_images && i < m_images->Count())
            a->setIcon(QIcon(m_images->Picture(i)));
        // triggered comes from the user's choice and not from setChecked above, so a rebuild
        // reports nothing. Picking the entry already ticked is reported again.
        connect(a, &QAction::triggered, this, [this, a] { InternalOnItemClick(a); });
    }
}

void TComboPopup::InternalOnItemClick(QAction* sender) {
    if (!OnItemClick)
        return;
    // The position in the menu equals the item index only because UpdateMenu adds one action per
    // item and nothing else.
    const int position = int(actions().indexOf(sender));
    if (position >= 0)
        OnItemClick(position);
}

// ---- combo box ----

TKelComboBox::TKelComboBox(QWidget* parent) : TKelComponentBase(parent) {
    m_valueLabel = new TValueLabel(this);
    RouteMouse(m_valueLabel);
    m_popup = new TComboPopup(this);
    m_popup->OnItemClick = [this](int i) { MenuItemSelect(i); };
    RegisterStyleSubscriber(m_popup);
    setFocusPolicy(Qt::StrongFocus);
    SetFontToChildren();
}

TKelComboBox::~TKelComboBox() {
    // The popup is a child and is deleted only after this destructor has run, so it must be
    // unsubscribed and lose its callback into this object first.
    UnregisterStyleSubscriber(m_popup);
    m_popup->OnItemClick = nullptr;
}

void TKelComboBox::SetItemIndex(int i) {
    // With three items, -1 to 2 pass; anything else leaves the old choice standing.
    if (i < -1 || i >= m_items.size())
        return;
    m_itemIndex = i;
    if (m_images && !m_picture)
        InternalArrangeControls(); // the picture exists whenever Images is set
    if (i == -1) {
        m_valueLabel->setText(QString());
        if (m_picture)
            m_picture->hide();
        return;
    }
    m_valueLabel->setText(m_items[i]);
    if (m_images && m_picture) {
        QPixmap pm(m_images->Width(), m_images->Height());
        // Filling with the box's colour first lets it show through the transparent parts of the
        // picture.
        pm.fill(TColorToQColor(Color()));
        QPainter p(&pm);
        p.drawPixmap(0, 0, m_images->Picture(i));
        p.end();
        m_picture->setPixmap(pm);
        m_picture->show();
    }
}

void TKelComboBox::SetItems(const QStringList& items) {
    // The index and the shown text stay as they were; call SetItemIndex afterwards to show an item
    // of the new list.
    m_items = items;
    m_popup->UpdateMenu();
    if (WrapText())
        InternalArrangeControls();
}

void TKelComboBox::Clear() {
    m_items.clear();
    SetItemIndex(-1);
}

void TKelComboBox::SetImages(TImageList* images) {
    m_images = images;
    m_popup->SetImages(images);
    m_popup->UpdateMenu();
    InternalArrangeControls();
}

QString TKelComboBox::GetText() const {
    return m_valueLabel->text();
}
void TKelComboBox::SetText(const QString& text) {
    // Changes the shown text only; the index stays, and the next valid SetItemIndex overwrites the
    // text.
    m_valueLabel->setText(text);
}

void TKelComboBox::Beep() {
    if (OnBeep)
        OnBeep();
    else
        QApplication::beep();
}

void TKelComboBox::Step(int n) {
    if (ReadOnly() || n == 0 || m_items.isEmpty()) {
        Beep();
        return;
    }
    // With three items and index 1, a step of 5 gives 2. A step past either end stays on the last
    // item reached but still raises the events.
    MenuItemSelect(std::clamp(m_itemIndex + n, 0, int(m_items.size()) - 1));
}

void TKelComboBox::MenuItemSelect(int i) {
    // The choice is stored before the events, so their handlers already read the new index and
    // text.
    SetItemIndex(i);
    InternalOnChange(this);
    InternalOnValidate(this);
}

void TKelComboBox::SetCaption(const QString& text) {
    TKelComponentBase::SetCaption(text);
    GetCaptionLabel()->setText(text);
}

void TKelComboBox::SetEnabled(bool e) {
    TKelComponentBase::SetEnabled(e);
    m_valueLabel->setEnabled(e);
}

void TKelComboBox::SetFontToChildren() {
    if (m_valueLabel)
        m_valueLabel->SetLabelFont(font());
    TKelComponentBase::SetFontToChildren();
}

void TKelComboBox::SetComponentStyle(int style) {
    TKelComponentBase::SetComponentStyle(style);
    // Read after the base class has handled the style, so that the arrow takes the value text's
    // current colour.
    m_arrowColor = QColorToTColor(m_valueLabel->palette().color(QPalette::WindowText));
    update();
}

QPoint TKelComboBox::PopupPoint(const QPoint& cursor) const {
    // Opens 30 px left of the cursor, level with the lower edge of the box. Space uses the mouse
    // position too, since it goes through InternalOnClick.
    return {cursor.x() - 30, mapToGlobal(QPoint(0, height())).y()};
}

void TKelComboBox::InternalOnClick(QObject* sender) {
    TKelComponentBase::InternalOnClick(sender);
    // popup() returns at once; the choice arrives later through OnItemClick.
    m_popup->popup(PopupPoint(QCursor::pos()));
}

void TKelComboBox::KeyDown(int& key, Qt::KeyboardModifiers) {
    // Leaves the key untouched and makes no sound, whereas the wheel on a read-only box reaches
    // Step and beeps.
    if (ReadOnly())
        return;
    if (key == Qt::Key_Up) {
        Step(-1);
        key = 0;
    } else if (key == Qt::Key_Down) {
        Step(1);
        key = 0;
    }
}

void TKelComboBox::KeyPress(QChar& key) {
    if (key == QLatin1Char(' ') && hasFocus()) {
        InternalOnClick(nullptr);
        key = QChar();
    }
}

void TKelComboBox::KelMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                int y) {
    if (GetEnabled() && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    TKelComponentBase::KelMouseDown(sender, button, shift, x, y);
}

void TKelComboBox::KelMouseScroll(QObject*, Qt::KeyboardModifiers, int wheelDelta, const QPoint&,
                                  bool& handled) {
    handled = true;
    // A delta of 120 steps back by one and -240 forward by two. The division drops fractions, so
    // 60 gives 0, which Step answers with a beep.
    Step(wheelDelta / -120);
}

void TKelComboBox::ArrangeControls() {
    if (!m_valueLabel)
        return;
    const int bw = BorderWidth();
    const int p = m_images ? m_images->Width() + 2 : 0;
    m_valueLabel->move(p + bw, GetMainControlTop());
    const int w = HasChild() ? width() - GetChild()->GetChildRectWidth() - bw - p - 5 : width() - 2 * bw - p;
    m_valueLabel->resize(std::max(0, w), m_valueLabel->height());
    if (WrapText()) {
        // Every item takes as many lines as it needs left of the arrow: the
        // box is as high as its longest item, whichever is chosen.
        const int right = (HasChild() ? width() - GetChild()->GetChildRectWidth() : width()) - bw - 12;
        // Ends the text 12 px before the right border, clear of the 10 px arrow. For a box 200 px
        // wide with border 2, no child and pictures 16 px wide, the label starts at 20 and room is
        // min(178, 186 - 20) = 166.
        const int room = std::min(std::max(0, w), right - m_valueLabel->x());
        const QFontMetrics fm(m_valueLabel->font());
        int textHeight = fm.height();
        bool wrap = false;
        for (const QString& item : m_items)
            if (room > 0 && TextAdvance(m_valueLabel->font(), item) > room) {
                wrap = true;
                // The rectangle's height is practically unlimited, so the result is the full
                // height of the wrapped item; the tallest item wins.
                textHeight = std::max(
                    textHeight, fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, item).height());
            }
        m_valueLabel->setWordWrap(wrap);
        if (wrap)
            m_valueLabel->resize(room, textHeight);
        else
            m_valueLabel->resize(m_valueLabel->width(), fm.height());
        // Only the height beyond one line is asked for: 48 px of text at 16 px a line gives 32,
        // and 0 when every item fits.
        SetOwnTextExtra(textHeight - fm.height());
    }
    if (m_images) {
        if (!m_picture) {
            m_picture = new QLabel(this);
            m_picture->setAttribute(Qt::WA_TranslucentBackground);
            RouteMouse(m_picture);
            // A child made after its parent is visible stays hidden until shown.
            m_picture->show();
        }
        m_picture->setGeometry(bw, GetMainControlTop() + 2, m_images->Width(), m_images->Height());
    } else if (m_picture) {
        delete m_picture;
        // SetItemIndex tests this pointer, so it must not outlive the label.
        m_picture = nullptr;
    }
}

void TKelComboBox::paintEvent(QPaintEvent* e) {
    TKelComponentBase::paintEvent(e);
    QPainter p(this);
    const QColor c =
        GetEnabled() ? TColorToQColor(m_arrowColor, palette()) : TColorToQColor(clGrayText, palette());
    p.setPen(QPen(c, 1));
    p.setBrush(c);
    // The triangle stays left of a child's area. Without a child, a 200 x 40 box with border 2
    // gives r = 198 and b = 38, so the tip points down at (193, 38).
    const int r = (HasChild() ? width() - GetChild()->GetChildRectWidth() : width()) - BorderWidth();
    const int b = height() - BorderWidth();
    const QPoint tri[] = {{r - 10, b - 5}, {r, b - 5}, {r - 5, b}};
    p.drawPolygon(tri, 3);
}
