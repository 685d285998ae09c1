// Gallery section of the status bar, the trace list, the XML text control
// and the open recent-files menu.
#include "GallerySections.h"

#include "buttons/KelButton.h"
#include "menus/KelMRUList.h"
#include "menus/KelVisibilityToggleItem.h"
#include "status/KelStatusBar.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "traces/KelTraceList.h"
#include "xmltext/XMLMemo.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <algorithm>

namespace {

// Draws a rounded badge in the middle of a 24 by 24 picture. The rectangle spans x 3 to 21 and y 6
// to 18, and its 2 pixel outline spills one pixel over on each side, so nothing is cut off at the
// edge. The outline is the fill colour with its brightness divided by 1.4.
QPixmap GalleryLinkPicture(const QColor& colour) {
    QPixmap pm(24, 24);
    // A new pixmap starts with undefined pixels. Clearing it to transparent lets the background
    // show around the rounded corners.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 2));
    p.setBrush(colour);
    p.drawRoundedRect(3, 6, 18, 12, 3, 3);
    // The painter lets go of the pixmap before it is handed back to the caller.
    p.end();
    return pm;
}

TKelStatusBar* GalleryStatusBar(QWidget* parent) {
    auto* bar = new TKelStatusBar(parent);
    bar->SetStartPicture(GalleryLinkPicture(QColor(0x3D, 0x8F, 0xD8)));
    bar->SetConnectPicture(GalleryLinkPicture(QColor(0x4F, 0xA8, 0x4F)));
    bar->SetDisconnectPicture(GalleryLinkPicture(QColor(0xC8, 0x40, 0x40)));
    bar->SetConnected(true);
    // The texts are UTF-8 bytes, hence fromUtf8 below. The widths add up to 300 pixels.
    const std::pair<const char*, int> panels[] = {
        {"П9К-40", 70}, {"№ 000123", 70}, {"127.0.0.1", 80}, {"Подключен", 80}};
    for (const auto& [text, width] : panels) {
        TKelStatusPanel* p = bar->Panels()->Add();
        p->SetText(QString::fromUtf8(text));
        p->SetWidth(width);
    }
    return bar;
}

// Builds the same four tiles for both variants; `active` decides which states they then show. The
// parent owns the list, and the caller still sets its final width and arranges it again.
TKelTraceList* GalleryTraceList(QWidget* parent, bool active) {
    auto* list = new TKelTraceList(parent);
    list->resize(400, 200);
    const struct {
        const char* name;
        const char* type;
        TColor colour;
        const char* format;
        const char* channel;
    } traces[] = {{"Trc1", "S", clYellow, "Лог. ампл.", "К1 S21"},
                  {"Trc2", "И", 0x00FF8000, "Фаза", "К1 S11"},
                  {"Trc3", "П", 0x0000C000, "КСВН", "К2 S22"},
                  {"Trc4", "S", 0x00FF00FF, "Лог. ампл.", "К2 S12"}};
    for (const auto& t : traces) {
        TKelTraceItem* tile = list->Add(QString::fromUtf8(t.name), QString::fromUtf8(t.type));
        tile->SetTraceColor(t.colour);
        tile->SetFormat(QString::fromUtf8(t.format));
        tile->SetChannel(QString::fromUtf8(t.channel));
        tile->SetRefLevel(QStringLiteral("0 дБ"));
        tile->SetScale(QStringLiteral("10 дБ"));
        tile->SetRefPos(QStringLiteral("5"));
        tile->SetFunction(QStringLiteral("Сглаж."));
    }
    if (active) {
        // The first tile expanded, the last two selected in an active list.
        TKelTraceItem* first = list->GetItem(0u);
        // The change of mode comes before Arrange, so the tiles are placed for the expanded first
        // tile before the click below is sent.
        first->SetCompactMode(false);
        list->Arrange();
        list->SetFocus();
        // Indexes count from zero: this selects the third tile, and the click then adds the
        // fourth.
        list->SetItemIndex(2);
        // Ctrl and a click on the fourth tile add it to the selection.
        TKelTraceItem* fourth = list->GetItem(3u);
        // Press and release are both sent, as for a real click. On the release the set of held
        // buttons is already empty, which is how Qt reports it. sendEvent delivers at once, so an
        // event on the stack is enough.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(100, 10), fourth->mapToGlobal(QPointF(100, 10)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::ControlModifier);
            QApplication::sendEvent(fourth, &e);
        }
    } else {
        // The second tile gets both states, not visible and selected.
        list->GetItem(1u)->SetVisible(false);
        list->SetItemIndex(1); // selected while the list is not active
    }
    // The list shrinks to its first tile as it fills; give it room again.
    list->resize(400, 300);
    list->Arrange();
    return list;
}

// The sample text mixes a declaration, a comment, nested elements, Cyrillic values and attributes
// in both double and single quotes, so one memo shows how each of them looks.
TXMLMemo* GalleryXml(QWidget* parent) {
    auto* memo = new TXMLMemo(parent);
    memo->SetText(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!-- Адресная книга -->\n"
                                 "<config version='2'>\n"
                                 "  <device name=\"П9К-40\" host=\"192.168.0.17\" port='5025'/>\n"
                                 "  <device name=\"Стенд 2\" host=\"127.0.0.1\" port='5025'/>\n"
                                 "</config>\n"));
    memo->setMinimumHeight(120);
    return memo;
}

// The recent-files menu drawn open inside the column.
QWidget* GalleryRecentMenu(QWidget* parent, TKelMenuStyler* styler) {
    auto* menu = new TKelPopupMenu(parent);
    // A menu is normally a pop-up window; as a plain widget it is laid out and drawn inside its
    // parent.
    menu->setWindowFlags(Qt::Widget);
    menu->addAction(QStringLiteral("Открыть..."));
    // An action without text holds the place of the recent files, between the first entry and the
    // toggle. The list is bound to it further down.
    QAction* bound = menu->addAction(QString());
    auto* toggle = new TKelVisibilityToggleItem(menu);
    toggle->setText(QStringLiteral("Строка состояния"));
    menu->addAction(toggle);
    menu->addAction(QStringLiteral("Выход"));
    // The list lives in settings of its own, so the gallery never touches
    // the operator's files.
    static QString folder = QDir::tempPath() + QStringLiteral("/p9k-gallery-recent");
    QDir().mkpath(folder);
    // setPath works for the whole process and affects just the QSettings objects made after it, so
    // it has to come before the list is created.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    auto* mru = new TKelMRUList(nullptr, QStringLiteral("Software\\Torvel\\Gallery\\Recent"));
    mru->BoundMenuItem(bound);
    // The ampersand in the second name is deliberate sample data: in menu text a single one would
    // mark a shortcut letter.
    for (const char* name : {"sweep.srf", "noise R&D.csv", "default.p9p"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        mru->Add(path);
    }
    // The list was created without an owner, so its life is tied to the menu here.
    QObject::connect(menu, &QObject::destroyed, [mru] { delete mru; });
    menu->SetMenuStyler(styler);
    // The position is looked up after the list was filled, so it counts in the finished menu.
    // value() gives null instead of failing when there are fewer actions.
    menu->setActiveAction(menu->actions().value(2));
    toggle->setChecked(true);
    // The menu is measured last, with its styler and entries in place, then held at that size so
    // that the layout cannot stretch it.
    menu->adjustSize();
    menu->setFixedSize(menu->sizeHint());
    return menu;
}

} // namespace

// The column must already have a box layout, because the cast is not checked. Trace lists go on
// the left, the XML memo above the menu on the right, and the status bar below them.
void AddStatusTraceXmlSection(QWidget* column) {
    auto* layout = static_cast<QBoxLayout*>(column->layout());
    auto* row = new QWidget(column);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);

    // This host has no layout: the lists are placed by hand, the active one at the top and the
    // other 6 pixels below it.
    auto* lists = new QWidget(row);
    TKelTraceList* active = GalleryTraceList(lists, true);
    TKelTraceList* inactive = GalleryTraceList(lists, false);
    // Both lists as wide as the expanded tile needs to show all its columns:
    // they end where they fit, and past the list's edge where they do not.
    const TKelTraceItem* expanded = active->GetItem(0u);
    // QRect::right() is the last pixel inside, so 1 is added to get a width. A value ending at
    // pixel 419 with a 20 pixel button needs 440, which wins over a list 400 wide.
    const int width =
        std::max(active->width(), expanded->GetValueRect(6).right() + 1 + active->BackButton()->width());
    for (TKelTraceList* list : {active, inactive}) {
        list->resize(width, list->height());
        list->Arrange();
    }
    lists->setFixedSize(width, 216);
    // The active list's height is read after Arrange, which may have changed it.
    inactive->move(0, active->height() + 6);
    h->addWidget(lists);

    auto* right = new QVBoxLayout;
    right->addWidget(GalleryXml(row));
    auto* styler = new TKelMenuStyler(column);
    right->addWidget(GalleryRecentMenu(row, styler));
    h->addLayout(right);
    layout->addWidget(row);

    auto* barHost = new QWidget(column);
    barHost->setFixedHeight(44);
    GalleryStatusBar(barHost);
    layout->addWidget(barHost);

    // The column's theme reaches the lists' colour sets once it is applied.
    QTimer::singleShot(0, column, [column, active, inactive] {
        // GalleryColumn creates the app styler after its sections, so it can be found only from a
        // delayed call. With `column` as context, the call is dropped if the column is gone first.
        // Without a styler the lists keep their own colours.
        auto* app = column->findChild<TKelAppStyler*>();
        if (!app)
            return;
        const SThemeColorSet set = ThemeColorSetForStyle(app->Style(), SThemeColorSet{});
        for (TKelTraceList* list : {active, inactive}) {
            list->SetComponentStyle(app->Style());
            list->SetColorSet(set);
            // The tiles are activated once their list has both the new style and the new colours.
            for (int i = 0; i < list->Items()->Count(); ++i)
                list->GetItem(unsigned(i))->SetActivated();
        }
    });
}
