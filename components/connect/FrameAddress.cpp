#include "connect/FrameAddress.h"

#include "connect/DesktopShortcut.h"
#include "connect/FindThread.h"
#include "connect/FormConnect.h"
#include "connect/ConnectPictures.h"
#include "connect/FormEditItem.h"
#include "core/Assert.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "gui/ScreenFit.h"
#include "text/TextClipboard.h"
#include "text/TextFunctions.h"
#include "theme/KelStyleManager.h"
#include "theme/ShaderText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kFrameButtonWidth = 200;
constexpr int kFrameButtonHeight = 49;
constexpr int kFrameSearchHeight = 245;
constexpr int kDescriptionColumn = 1;
constexpr int kDescriptionWidth = 160;

// Images of TBImageList2: add, change, delete, hide and show the search panel.
TImageList* MakeAddressFrameImages(QObject* owner, QStyle* style) {
    auto* list = new TImageList(24, 24, owner);
    for (QStyle::StandardPixmap p : {QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView,
                                     QStyle::SP_TrashIcon, QStyle::SP_ArrowDown, QStyle::SP_ArrowUp})
        list->AddIcon(style->standardIcon(p));
    return list;
}

bool SameInstrumentHost(const QString& a, const QString& b) {
    return a.toUpper() == b.toUpper();
}

// The longest description the delete question quotes whole: a longer one
// (a name without blanks does not wrap) would run the question off the box.
constexpr qsizetype kQuotedDescriptionMax = 80;

// The description as the delete question quotes it: its start and end with
// "…" between, at most kQuotedDescriptionMax characters, so the closing
// quote and "?" stay in sight. A surrogate pair is never split.
QString QuotedDescription(const QString& description) {
    if (description.size() <= kQuotedDescriptionMax)
        return description;
    const qsizetype room = kQuotedDescriptionMax - 1;
    qsizetype head = room - room / 2;
    qsizetype tail = room / 2;
    if (description.at(head - 1).isHighSurrogate())
        --head;
    if (description.at(description.size() - tail).isLowSurrogate())
        --tail;
    return description.left(head) + QChar(0x2026) + description.right(tail);
}

// Images of the context menus: copy, web, shortcut and the book's edit commands.
TImageList* MakeAddressMenuImages(QObject* owner, QStyle* style) {
    auto* list = new TImageList(16, 16, owner);
    for (QStyle::StandardPixmap p :
         {QStyle::SP_FileDialogDetailedView, QStyle::SP_TrashIcon, QStyle::SP_ArrowUp, QStyle::SP_ArrowDown,
          QStyle::SP_FileLinkIcon, QStyle::SP_FileDialogNewFolder})
        list->AddIcon(style->standardIcon(p));
    // The style has these two only as small bitmaps.
    list->Add(ConnectPicture(EConnectPicture::NetworkDrive, 16));
    list->Add(ConnectPicture(EConnectPicture::Desktop, 16));
    return list;
}

// The description takes the width the other columns leave: a wide window
// shows whole names instead of an empty strip beside names cut short. In a
// list narrower than the designed widths (a dialog fitted to a small screen,
// a large scale) it gives way down to its least width before the columns
// overflow into a horizontal scroll bar.
void WidenDescription(TKelListView* list) {
    int others = 0;
    for (int c = 0; c < list->ColumnCount(); ++c)
        if (c != kDescriptionColumn && !list->isColumnHidden(c))
            others += list->columnWidth(c);
    list->setColumnWidth(kDescriptionColumn, std::max(list->ColumnMinWidth(kDescriptionColumn),
                                                      list->viewport()->width() - others));
}

// The chosen row scrolled into sight: a list made lower (the search panel
// opened, the dialog fitted to a smaller screen as it opens) would leave a
// row at its bottom out of sight, and Return would connect to a row the
// operator does not see.
void ShowChosenRow(TKelListView* list) {
    if (QTreeWidgetItem* item = list->Item(list->ItemIndex()))
        list->scrollToItem(item);
}

// Interval at which a search waiting for the previous one looks whether it ended.
constexpr int kPendingSearchPollMs = 20;

} // namespace

TFrameAddress::TFrameAddress(QWidget* owner) : QWidget(owner) {
    resize(832, 589);
    setMinimumWidth(kMinWidth);
    TBImageList2 = MakeAddressFrameImages(this, style());

    ActionAdd =
        MakeAction(_("Добавить"), _("Добавить новый прибор в избранное"), &TFrameAddress::ActionAddExecute);
    ActionChange = MakeAction(_("Изменить"), _("Изменить запись"), &TFrameAddress::ActionChangeExecute);
    ActionDelete = MakeAction(_("Удалить"), _("Удалить запись"), &TFrameAddress::ActionDeleteExecute);
    ActionUp =
        MakeAction(_("Переместить выше"), _("Переместить запись вверх"), &TFrameAddress::ActionUpExecute);
    ActionUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    ActionDown =
        MakeAction(_("Переместить ниже"), _("Переместить запись вниз"), &TFrameAddress::ActionDownExecute);
    ActionDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    ActionUpdate = MakeAction(_("Повторить поиск"), _("Повторить поиск приборов (F5)"),
                              &TFrameAddress::ActionUpdateExecute);
    ActionShowFind = MakeAction(_("Поиск приборов"), _("Скрыть/показать результаты поиска"), nullptr);
    ActionShowFind->setCheckable(true);
    ActionShowFind->setChecked(true);
    connect(ActionShowFind, &QAction::triggered, this, [this] {
        if (!FActionsSuspended)
            Splitter->Toggle();
    });

    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    BaseShader = new TKelShader(this);
    BaseShader->SetShaderType(stPanel);
    frameLayout->addWidget(BaseShader);

    // Favourites.
    FavShader = new TKelShader(BaseShader);
    FavShader->setMinimumHeight(kFavMinHeight);
    SetControlAlign(FavShader, alClient);
    auto* favLayout = new QVBoxLayout(FavShader);
    favLayout->setContentsMargins(4, 4, 4, 4);
    FavShaderCaption = MakeCaption(FavShader, _("Избранное"));
    favLayout->addWidget(FavShaderCaption);
    auto* favBody = new QHBoxLayout;
    FavoriteList = MakeList(FavShader);
    favBody->addWidget(FavoriteList, 1);
    auto* favButtons = new QVBoxLayout;
    ButtonAdd = MakeButton(FavShader, ActionAdd, 0);
    ButtonChange = MakeButton(FavShader, ActionChange, 1);
    ButtonDel = MakeButton(FavShader, ActionDelete, 2);
    KelButtonFind = MakeButton(FavShader, ActionShowFind, 3);
    for (QWidget* b : {ButtonAdd, ButtonChange, ButtonDel})
        favButtons->addWidget(b);
    favButtons->addStretch();
    favButtons->addWidget(KelButtonFind);
    favBody->addLayout(favButtons);
    favLayout->addLayout(favBody, 1);

    // Splitter and search panel.
    Splitter = new TKelSplitter(BaseShader);
    Splitter->SetAlign(alBottom);
    Splitter->SetMinSize(30);
    Splitter->resize(Splitter->width(), kSplitterHeight);
    FindShader = new TKelShader(BaseShader);
    SetControlAlign(FindShader, alBottom);
    FindShader->resize(FindShader->width(), kFrameSearchHeight);
    FSearchHeight = kFrameSearchHeight;
    auto* findLayout = new QVBoxLayout(FindShader);
    findLayout->setContentsMargins(4, 4, 4, 4);
    FindShaderCaption = MakeCaption(FindShader, _("Поиск приборов"));
    findLayout->addWidget(FindShaderCaption);
    auto* findBody = new QHBoxLayout;
    FindList = MakeList(FindShader);
    findBody->addWidget(FindList, 1);
    auto* findButtons = new QVBoxLayout;
    ButtonAddFav = MakeButton(FindShader, nullptr, -1);
    ButtonAddFav->SetCaption(_("В избранное"));
    ButtonAddFav->setToolTip(_("Добавить выделенный прибор в избранное"));
    ButtonAddFav->OnClick = [this](QObject*) { TBXButAddClick(); };
    ButtonUpdate = MakeButton(FindShader, ActionUpdate, -1);
    // A switch under its caption: the height is the caption's and a line's,
    // so that the switch is not squashed under the caption.
    auto frameSwitch = [this](const QString& caption, const QString& tip) {
        auto* box = new TKelCheckBox(FindShader);
        box->SetAutoHeight(true);
        box->SetCaption(caption);
        box->setToolTip(tip);
        box->setFixedSize(kFrameButtonWidth, std::max(box->height(), 36));
        return box;
    };
    AllCheckBox =
        frameSwitch(_("Все приборы"), _("Отобразить все найденные приборы, либо только совместимые"));
    AllCheckBox->OnChange = [this](QObject*) { ActionUpdateExecute(); };
    CheckBoxAutoConnect =
        frameSwitch(_("Подключаться по умолчанию"), _("Автоматически подключаться по последнему адресу"));
    // In a search panel lower than the column's designed height (the
    // operator's, kept in the settings) the two buttons give up height down
    // to their caption's, so both switches stay inside the panel.
    findButtons->setSpacing(3);
    for (TKelButton* b : {ButtonAddFav, ButtonUpdate}) {
        b->setMinimumHeight(QFontMetrics(b->font()).height() + 2 * b->BorderWidth());
        b->setMaximumHeight(kFrameButtonHeight);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        findButtons->addWidget(b, 1);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{AllCheckBox, CheckBoxAutoConnect})
        findButtons->addWidget(w);
    findButtons->addStretch();
    findBody->addLayout(findButtons);
    findLayout->addLayout(findBody, 1);

    // The search list's hint, and the busy animation inside the list.
    FindList->setToolTip(_("Выберите прибор для подключения") + QLatin1Char('\n') +
                         _("или перетащите запись в список") + QLatin1Char('\n') +
                         _("избранных приборов при помощи мыши"));
    FindingWaitAnimation = new TWaitAnimation(FindList);
    FindingWaitAnimation->resize(101, 10);
    FindingWaitAnimation->SetBasicColor(0x0000FF);
    FindingWaitAnimation->SetInterval(150);
    FindingWaitAnimation->hide();
    FavoriteList->OnResize = [](TKelListView* list) {
        WidenDescription(list);
        ShowChosenRow(list);
    };
    FindList->OnResize = [this](TKelListView* list) {
        WidenDescription(list);
        FindListResize();
        ShowChosenRow(list);
    };
    FindList->OnColumnSized = [this](TKelListView*, int) { FindListResize(); };

    Splitter->OnToggle = [this](QObject*) { SplitterToggle(); };
    Splitter->OnMoving = [this](QObject*, int& size, bool& result) { SplitterMoving(size, result); };
    Splitter->OnMinimize = [this](QObject*) {
        ActionShowFind->setChecked(false);
        UpdateFindButton();
    };
    Splitter->OnRestore = [this](QObject*) {
        ActionShowFind->setChecked(true);
        UpdateFindButton();
    };
    // A panel lower than its controls is never shown cut: a drag between
    // the splitter's 30 px and that height gives the panel that height
    // (SplitterMoving), so a folded panel opens as soon as a drag passes
    // the 30 px and folds only below them.
    FSearchLeast = findLayout->minimumSize().height();
    for (QWidget* w : std::initializer_list<QWidget*>{FindList, ButtonAddFav, ButtonUpdate, AllCheckBox,
                                                      CheckBoxAutoConnect})
        FSearchStops.emplace_back(w, w->focusPolicy());
    Splitter->SetControlHeight(kFrameSearchHeight);
    Splitter->Loaded();

    MakeMenus();
    FPendingTimer = new QTimer(this);
    FPendingTimer->setInterval(kPendingSearchPollMs);
    connect(FPendingTimer, &QTimer::timeout, this, &TFrameAddress::StartPendingSearch);

    BaseShader->installEventFilter(this);
    FindShader->installEventFilter(this);
    LayoutPanels();
    UpdateFindButton();
    // Without the library the frame works all the same; searches find nothing.
    if (!PackageVisa().Initialized())
        KelMessageBox(this,
                      _("Не удалось загрузить библиотеку \"libqevisa32.so\". Дальнейшая работа невозможна."),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
}

TFrameAddress::~TFrameAddress() {
    // The search ends before the frame it reports to: without a time limit.
    if (FindThread) {
        if (const ViSession rm = FindThread->ResourceManager.exchange(0))
            PackageVisa().viClose(rm);
        (void)FindThread->ThreadStop(CThreadObject::kInfinite); // an endless wait cannot time out
        FindThread.reset();
    }
    UnregisterStyleSubscriber(MenuFavorite);
    UnregisterStyleSubscriber(MenuFind);
}

void TFrameAddress::MakeMenus() {
    ImageListPopupMenu = MakeAddressMenuImages(this, style());
    auto icon = [this](int i) { return QIcon(ImageListPopupMenu->Picture(i)); };
    auto item = [this](TKelPopupMenu* menu, const QString& caption, int image,
                       void (TFrameAddress::*handler)()) {
        QAction* a = menu->addAction(caption);
        if (image >= 0)
            a->setIcon(QIcon(ImageListPopupMenu->Picture(image)));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    auto connectItem = [this](TKelPopupMenu* menu) {
        QAction* a = menu->addAction(_("Подключиться"));
        a->setShortcut(QKeySequence(Qt::Key_Return));
        connect(a, &QAction::triggered, this, [this, a] {
            if (a->property("disconnect").toBool())
                TBXMenuDisconnect();
            else
                TBXMenuConnect();
        });
        return a;
    };
    MenuFavorite = new TKelPopupMenu(this);
    ItemMenuConnect = connectItem(MenuFavorite);
    MenuFavorite->addSeparator();
    const struct {
        QAction* action;
        int image;
        QKeySequence key;
    } edits[] = {{ActionChange, 0, QKeySequence(Qt::Key_Space)},
                 {ActionDelete, 1, QKeySequence(Qt::Key_Delete)},
                 {ActionUp, 2, QKeySequence(Qt::CTRL | Qt::Key_Up)},
                 {ActionDown, 3, QKeySequence(Qt::CTRL | Qt::Key_Down)}};
    for (const auto& e : edits) {
        // A menu item of its own that runs the action: the action's own
        // shortcut context stays the frame's.
        QAction* a = MenuFavorite->addAction(icon(e.image), e.action->text());
        a->setShortcut(e.key);
        a->setEnabled(e.action->isEnabled());
        connect(e.action, &QAction::changed, a, [a, src = e.action] { a->setEnabled(src->isEnabled()); });
        connect(a, &QAction::triggered, e.action, &QAction::trigger);
    }
    MenuFavorite->addSeparator();
    ItemMenuAddress = item(MenuFavorite, _("Копировать адрес"), 4, &TFrameAddress::TBXItemAddressClick);
    ItemMenuWEB = item(MenuFavorite, _("WEB-интерфейс прибора"), 6, &TFrameAddress::TBXMenuWeb);
    ItemMenuDesktopShortcut =
        item(MenuFavorite, _("Ярлык на рабочий стол"), 7, &TFrameAddress::ItemMenuDesktopShortcutClick);
    ItemMenuDesktopShortcut->setVisible(false);

    MenuFind = new TKelPopupMenu(this);
    ItemMenuConnect2 = connectItem(MenuFind);
    MenuFind->addSeparator();
    item(MenuFind, _("Добавить в избранное"), 5, &TFrameAddress::TBXButAddClick);
    MenuFind->addSeparator();
    ItemMenuAddress2 = item(MenuFind, _("Копировать адрес"), 4, &TFrameAddress::TBXItemAddressClick);
    ItemMenuWEB2 = item(MenuFind, _("WEB-интерфейс прибора"), 6, &TFrameAddress::TBXMenuWeb);
    ItemMenuDesktopShortcut1 =
        item(MenuFind, _("Ярлык на рабочий стол"), 7, &TFrameAddress::ItemMenuDesktopShortcutClick);
    ItemMenuDesktopShortcut1->setVisible(false);
    RegisterStyleSubscriber(MenuFavorite);
    RegisterStyleSubscriber(MenuFind);
}

QAction* TFrameAddress::MakeAction(const QString& caption, const QString& hint,
                                   void (TFrameAddress::*handler)()) {
    auto* a = new QAction(caption, this);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] {
            if (!FActionsSuspended)
                (this->*handler)();
        });
    return a;
}

TKelShader* TFrameAddress::MakeCaption(QWidget* parent, const QString& text) {
    auto* bar = new TKelShader(parent);
    bar->SetShaderType(stCaption);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(text, bar);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() + 4);
    label->setFont(f);
    layout->addWidget(label);
    // The caption gradient is a shade of the theme's control face.
    KeepLabelsReadable(bar, {label});
    return bar;
}

TKelListView* TFrameAddress::MakeList(QWidget* parent) {
    auto* list = new TKelListView(parent);
    list->AddColumn(_("№"), 0);
    list->AddColumn(_("Описание"), kDescriptionWidth);
    list->SetColumnMinWidth(1, 110);
    list->AddColumn(_("Адрес прибора"), 152);
    list->SetColumnMinWidth(2, 100);
    list->AddColumn(_("Тип"), 75);
    list->AddColumn(_("Серийный номер"), 110);
    list->SetColumnMinWidth(4, 100);
    list->AddColumn(_("Состояние"), 100);
    list->setColumnHidden(0, true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->SetHideSelection(false);
    list->SetSortMode(smFirstColumnNumerate);
    list->SetDragEnabledAuto(true);
    // A row the operator chooses makes its list the one the buttons, the
    // keys and OK work on.
    list->OnSelectItem = [this](TKelListView* l, QTreeWidgetItem*, bool) {
        if (!Filling) {
            ActiveList = l;
            FActiveListChosen = true;
            UpdateEditActions(l);
        }
    };
    list->OnDblClick = [this](TKelListView* l) {
        if (l->ItemIndex() >= 0 && OnConnectRequest)
            OnConnectRequest(this);
    };
    list->OnKeyDown = [this](TKelListView* l, int& key, Qt::KeyboardModifiers shift) {
        ListKeyDown(l, key, shift);
    };
    list->OnCustomDrawItem = [this](TKelListView* l, QTreeWidgetItem* item, QPainter* painter, bool) {
        ListDrawItem(l, item, painter);
    };
    list->OnDragOver = [this](TKelListView* target, QObject* source, const QPoint&, bool& accept) {
        ListDragOver(target, source, accept);
    };
    list->OnDragDrop = [this](TKelListView* target, QObject* source, const QPoint& pos) {
        ListDragDrop(target, source, pos);
    };
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    list->Loaded();
    return list;
}

TKelButton* TFrameAddress::MakeButton(QWidget* parent, QAction* action, int image) {
    auto* b = new TKelButton(parent);
    b->setFixedSize(kFrameButtonWidth, kFrameButtonHeight);
    if (image >= 0) {
        b->SetImageList(TBImageList2);
        b->SetImageIndex(image);
    }
    if (action)
        b->SetAction(action);
    return b;
}

// ---- layout of the two panels --------------------------------------------

void TFrameAddress::LayoutPanels() {
    if (FLayingOut)
        return;
    FLayingOut = true;
    const int w = BaseShader->width();
    const int h = BaseShader->height();
    // The search panel gives way to the favourites. As a drag of the
    // splitter never leaves it lower than its controls, the room never does
    // either: where it cannot have its own height or its whole height, it
    // folds (and comes back when the dialog grows), instead of showing the
    // list's header over a strip of a row.
    const int room = std::max(0, h - kFavMinHeight - kSplitterHeight);
    int findHeight = std::min(FSearchHeight, room);
    if (findHeight < std::min(FSearchHeight, FSearchLeast))
        findHeight = 0;
    FindShader->setGeometry(0, h - findHeight, w, findHeight);
    // Folded for room (not by the operator, whose fold the splitter keeps),
    // the panel is hidden whole.
    FindShader->setVisible(findHeight > 0 || FSearchHeight == 0);
    Splitter->setGeometry(0, h - findHeight - kSplitterHeight, w, kSplitterHeight);
    FavShader->setGeometry(0, 0, w, std::max(0, h - findHeight - kSplitterHeight));
    UpdateSearchReach();
    FLayingOut = false;
}

void TFrameAddress::UpdateSearchReach() {
    const bool shown = FindShader->height() >= FSearchLeast;
    for (const auto& [w, policy] : FSearchStops)
        w->setFocusPolicy(shown ? policy : Qt::NoFocus);
    if (!shown) {
        if (QWidget* f = QApplication::focusWidget(); f && FindShader->isAncestorOf(f))
            FavoriteList->setFocus(Qt::OtherFocusReason);
        if (ActiveList == FindList) {
            MakeActiveList(FavoriteList);
            UpdateEditActions(FavoriteList);
        }
    }
    ShowSearchColumn(shown);
}

void TFrameAddress::ShowSearchColumn(bool shown) {
    // A panel lower than its column of buttons and switches shows none of
    // them: squeezed, the layout would leave each one cut to a sliver.
    if (FSearchColumnShown == shown)
        return;
    FSearchColumnShown = shown;
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonAddFav, ButtonUpdate, AllCheckBox})
        w->setVisible(shown);
    CheckBoxAutoConnect->setVisible(shown && FAutoConnectAllowed);
}

void TFrameAddress::AllowAutoConnect(bool allowed) {
    FAutoConnectAllowed = allowed;
    CheckBoxAutoConnect->setVisible(allowed && FSearchColumnShown);
}

bool TFrameAddress::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == BaseShader)
            LayoutPanels();
        else if (watched == FindShader && !FLayingOut)
            // The splitter moves its neighbours after resizing the panel;
            // the favourites take what is left once it is done.
            QMetaObject::invokeMethod(this, &TFrameAddress::LayoutPanels, Qt::QueuedConnection);
    }
    for (TKelListView* list : {FavoriteList, FindList}) {
        if (!list || (watched != list && watched != list->viewport()))
            continue;
        if (event->type() == QEvent::FocusIn) {
            // The focus coming back to the list that had it, with its window
            // (after a question or the entry dialog) or after a menu, is no
            // choice of the operator: the list worked on stays, also when
            // the frame chose a favourite itself meanwhile.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (ActiveList && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason))
                continue;
            MakeActiveList(list);
            UpdateEditActions(list);
        } else if (event->type() == QEvent::MouseButtonPress && watched == list->viewport()) {
            auto* me = static_cast<QMouseEvent*>(event);
            MakeActiveList(list);
            ListMouseDown(list, me);
            if (list->RowAt(me->position().toPoint()) < 0)
                return true; // the click on the empty part keeps the selection
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameAddress::SplitterMoving(int& newSize, bool& result) {
    const int limit = BaseShader->height() - kFavMinHeight - Splitter->height() - 2;
    if (newSize > limit)
        newSize = std::max(0, limit);
    // Never a panel that cuts its controls: the least whole panel, or none
    // where even that leaves the favourites too little.
    if (newSize > 0 && newSize < FSearchLeast)
        newSize =
            FSearchLeast <= BaseShader->height() - kFavMinHeight - Splitter->height() ? FSearchLeast : 0;
    result = true;
    FSearchHeight = newSize < Splitter->MinSize() ? 0 : newSize;
    FavoriteList->viewport()->update();
}

void TFrameAddress::SplitterToggle() {
    LayoutPanels();
    ActionShowFind->setChecked(!Splitter->IsMinimized());
    UpdateFindButton();
    if (Splitter->IsMinimized() || !isVisible())
        FavoriteList->viewport()->update();
    else
        ActionUpdateExecute();
}

void TFrameAddress::SetSearchHeight(int height) {
    // A hidden panel saves its hidden height; reopening it then goes back to
    // the default height instead of to nothing.
    Splitter->SetControlHeight(height >= Splitter->MinSize() ? height : kFrameSearchHeight);
    FSearchHeight = std::max(0, height);
    FindShader->resize(FindShader->width(), FSearchHeight);
    LayoutPanels();
}

int TFrameAddress::GetSearchHeight() const {
    return FSearchHeight;
}

void TFrameAddress::SetShowSearch(bool show) {
    ActionShowFind->setChecked(show);
    if (show == Splitter->IsMinimized())
        Splitter->Toggle();
}

void TFrameAddress::UpdateFindButton() {
    KelButtonFind->SetImageIndex(ActionShowFind->isChecked() ? 3 : 4);
}

void TFrameAddress::FindListResize() {
    if (FindList->viewport()->height() < FindingWaitAnimation->height()) {
        AnimationHidden = true;
        return;
    }
    AnimationHidden = false;
    const QScrollBar* bar = FindList->horizontalScrollBar();
    const int barHeight = bar && bar->isVisible() ? bar->height() : 0;
    FindingWaitAnimation->move(FindList->width() / 2 - FindingWaitAnimation->width() / 2,
                               FindList->height() - 2 * FindingWaitAnimation->height() - barHeight);
}

// ---- search ------------------------------------------------------------------

void TFrameAddress::EnableSearchControls(bool enabled) {
    const std::initializer_list<QWidget*> controls{ButtonUpdate, AllCheckBox, FindList};
    if (!enabled) {
        // A disabled control hands the focus on down the chain, to a control
        // the operator never chose (a click on "Повторить поиск" left it on
        // the auto-connect switch). The control that started the search lets
        // it go meanwhile and takes it back once the results are in.
        if (QWidget* focus = window()->focusWidget())
            for (QWidget* w : controls)
                if (w == focus || w->isAncestorOf(focus)) {
                    FSearchFocus = w;
                    focus->clearFocus();
                }
    }
    ActionUpdate->setEnabled(enabled);
    AllCheckBox->SetEnabled(enabled);
    FindList->setEnabled(enabled);
    if (enabled && FSearchFocus) {
        QWidget* w = FSearchFocus;
        FSearchFocus = nullptr;
        // Unless the operator has put the focus somewhere else meanwhile.
        if (!window()->focusWidget() && w->isVisible() && w->focusPolicy() != Qt::NoFocus)
            w->setFocus(Qt::OtherFocusReason);
    }
}

void TFrameAddress::ActionUpdateExecute() {
    if (Loading)
        return;
    EnableSearchControls(false);
    if (!AnimationHidden) {
        FindingWaitAnimation->Start();
        FindListResize();
    }
    ++FSearchCount;
    ++FSearchNumber;
    if (FindThread && FindThread->Active()) {
        // Closing the session does not shorten the library's search: the
        // new one starts once this thread has ended, without blocking here.
        if (const ViSession rm = FindThread->ResourceManager.exchange(0))
            PackageVisa().viClose(rm);
        FindThread->ThreadStopAsync();
        FSearchPending = true;
        FPendingTimer->start();
        return;
    }
    StartSearch();
}

void TFrameAddress::StartPendingSearch() {
    if (!FSearchPending || (FindThread && FindThread->Active()))
        return;
    FPendingTimer->stop();
    FSearchPending = false;
    StartSearch();
}

void TFrameAddress::StartSearch() {
    const QString name = AllCheckBox->Checked() ? QString() : SearchName;
    if (FindThread)
        FindThread->SetParams(name, SearchInterface);
    else
        FindThread = std::make_unique<CFindThread>(this, name, SearchInterface);
    FindThread->SearchNumber = FSearchNumber;
    // Called only while no search thread runs (see ActionUpdateExecute and
    // StartPendingSearch), so the start is never refused as a second one.
    (void)FindThread->ThreadStart();
}

bool TFrameAddress::event(QEvent* event) {
    if (event->type() == QEvent::Type(CSearchDoneEvent::kType)) {
        // Only the answer of the latest request counts; the thread that sent
        // it ends.
        const auto* done = dynamic_cast<CSearchDoneEvent*>(event);
        if (done && done->Search == FSearchNumber && !FSearchPending && FindThread) {
            (void)FindThread->ThreadStop(CThreadObject::kInfinite); // an endless wait cannot time out
            ShowSearchResults(*done);
        }
        return true;
    }
    return QWidget::event(event);
}

void TFrameAddress::ShowSearchResults(const CSearchDoneEvent& done) {
    Filling = true;
    if (FindThread) {
        const int n = done.Count();
        FindingWaitAnimation->Stop();
        // The row the operator chose stays chosen when its instrument is
        // found again.
        const QTreeWidgetItem* was = FindList->Item(FindList->ItemIndex());
        const QString chosenHost = was ? was->text(2) : QString();
        FindList->Clear();
        for (int i = 0; i < n; ++i) {
            SDeviceInfo d;
            done.GetItem(i, d.Address, d.Type, d.Serial, d.State, d.Extra);
            if (!ConnectedHost.isEmpty() && ConnectedHost == d.Address)
                d.State = _("Подключен");
            AddDeviceRow(FindList,
                         {d.Type + QLatin1Char(' ') + d.Serial, d.Address, d.Type, d.Serial, d.State});
        }
        FindList->Sort();
        int chosen = FindList->ItemCount() > 0 ? 0 : -1;
        for (int i = 0; !chosenHost.isEmpty() && i < FindList->ItemCount(); ++i)
            if (FindList->Item(i)->text(2) == chosenHost)
                chosen = i;
        if (chosen >= 0)
            FindList->SetItemIndex(chosen);
        // A favourite takes the state of a result with its description and host.
        for (int i = 0; i < FavoriteList->ItemCount(); ++i) {
            QTreeWidgetItem* fav = FavoriteList->Item(i);
            QString state;
            for (int j = 0; j < FindList->ItemCount(); ++j) {
                const QTreeWidgetItem* found = FindList->Item(j);
                if (found->text(1) == fav->text(1) && found->text(2) == fav->text(2))
                    state = found->text(5);
            }
            fav->setText(5, state);
        }
    }
    EnableSearchControls(true);
    Filling = false;
}

void TFrameAddress::ListDrawItem(TKelListView*, QTreeWidgetItem* item, QPainter* painter) {
    if (Loading || !item || TKelListView::SubItemCount(item) < 5)
        return;
    if (item->text(5) == _("Занят"))
        painter->setPen(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    if (item->text(2) == ConnectedHost) {
        QFont f = painter->font();
        f.setBold(true);
        painter->setFont(f);
    }
}

void TFrameAddress::SetActionsSuspended(bool suspended) {
    FActionsSuspended = suspended;
}

// ---- rows ----------------------------------------------------------------

void TFrameAddress::AddDeviceRow(TKelListView* list, const SAddressEntry& e) {
    list->AddItem(QString::number(list->ItemCount() + 1), {e.Name, e.Host, e.Type, e.Serial, e.State});
}

SAddressEntry TFrameAddress::RowEntry(const TKelListView* list, int row) {
    SAddressEntry e;
    const QTreeWidgetItem* item = list->Item(row);
    if (!item)
        return e;
    e.Name = item->text(1);
    e.Host = item->text(2);
    e.Type = item->text(3);
    e.Serial = item->text(4);
    e.State = item->text(5);
    return e;
}

bool TFrameAddress::ReplaceFavorite(int row, const SAddressEntry& e, bool save) {
    const SAddressEntry was = RowEntry(FavoriteList, row);
    const auto show = [this, row](const SAddressEntry& x) {
        TKelListView::SetSubItems(FavoriteList->Item(row), {x.Name, x.Host, x.Type, x.Serial, x.State});
    };
    show(e);
    // An entry the book cannot hold and still be read back, or one that did
    // not reach the file, is taken back; the save has said why.
    if (save ? RequestSave() : RequestBookFits())
        return true;
    show(was);
    return false;
}

std::vector<SAddressEntry> TFrameAddress::Favorites() const {
    std::vector<SAddressEntry> out;
    for (int i = 0; i < FavoriteList->ItemCount(); ++i)
        out.push_back(RowEntry(FavoriteList, i));
    return out;
}

void TFrameAddress::SelectRow(TKelListView* list, int index) {
    if (!list || index < 0 || index >= list->ItemCount())
        return;
    Filling = true;
    list->SetItemIndex(index);
    Filling = false;
}

void TFrameAddress::ShowChosenRows() {
    for (TKelListView* list : {FavoriteList, FindList})
        ShowChosenRow(list);
}

void TFrameAddress::FocusActiveList() {
    TKelListView* list = ActiveList ? ActiveList : FavoriteList;
    if (list == FindList && !FindList->isEnabled() && !ActionUpdate->isEnabled() &&
        FindList->focusPolicy() != Qt::NoFocus) {
        // A search under way greys the list the operator chose from (after
        // a failed attempt, one started as the book comes back): the focus
        // waits for it there, not on the favourites, where Return would
        // connect to another instrument.
        FSearchFocus = FindList;
        if (QWidget* focus = window()->focusWidget())
            focus->clearFocus();
        return;
    }
    if (!list->isEnabled())
        list = FavoriteList;
    list->setFocus(Qt::OtherFocusReason);
}

void TFrameAddress::MakeActiveList(TKelListView* list) {
    // The focus coming back to the list worked on keeps its choice, also
    // when a search has emptied it meanwhile.
    FActiveListChosen = (list == ActiveList && FActiveListChosen) || list->ItemIndex() >= 0;
    ActiveList = list;
}

void TFrameAddress::ChooseFavorite(int row) {
    SelectRow(FavoriteList, row);
    ActiveList = FavoriteList;
    FActiveListChosen = true;
    UpdateEditActions(FavoriteList);
    // Added by a button ("Добавить", "В избранное"), the entry takes the
    // keyboard along: Space then changes it and Delete deletes it, instead of
    // pressing that button again. A list with the focus keeps it.
    const QWidget* focus = window()->focusWidget();
    if (focus != FavoriteList && focus != FindList && FavoriteList->isVisible())
        FavoriteList->setFocus(Qt::OtherFocusReason);
}

void TFrameAddress::UpdateEditActions(TKelListView* list) {
    const bool fav = list == FavoriteList;
    for (QAction* a : {ActionChange, ActionDelete, ActionDown, ActionUp})
        a->setEnabled(fav);
}

void TFrameAddress::SetConnectedHost(const QString& host) {
    ConnectedHost = host;
    FavoriteList->viewport()->update();
    FindList->viewport()->update();
}

QString TFrameAddress::GetSelectedHost() {
    if (!ActiveList)
        ActiveList = FavoriteList;
    // A list the focus only passed through, with no row chosen in it, does
    // not take the choice from the other list: the row shown chosen is the
    // one connected to, not an empty address. A list whose chosen row a new
    // search has taken away keeps the choice: nothing is chosen.
    if (ActiveList->ItemIndex() < 0 && !FActiveListChosen) {
        TKelListView* other = ActiveList == FavoriteList ? FindList : FavoriteList;
        if (other->isVisible() && other->ItemIndex() >= 0) {
            ActiveList = other;
            FActiveListChosen = true;
            UpdateEditActions(other);
        }
    }
    const QTreeWidgetItem* item = ActiveList->Item(ActiveList->ItemIndex());
    return item && TKelListView::SubItemCount(item) > 1 ? item->text(2) : QString();
}

void TFrameAddress::SelectFavorite(const QString& text) {
    for (int i = 0; i < FavoriteList->ItemCount(); ++i)
        if (FavoriteList->Item(i)->text(1) == text)
            SelectRow(FavoriteList, i);
}

void TFrameAddress::MoveSelectedFavoriteToTop() {
    if (ActiveList != FavoriteList)
        return;
    const int row = FavoriteList->ItemIndex();
    if (row < 0)
        return;
    FavoriteList->MoveRow(row, 0);
    SelectRow(FavoriteList, 0);
}

void TFrameAddress::UpdateConnectButton() {
    if (ButtonConnect)
        ButtonConnect->setEnabled(FavoriteList->ItemCount() > 0);
}

int TFrameAddress::FindDuplicate(const TKelListView* list, const QString& host, int except) const {
    int found = -1;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (i != except && SameInstrumentHost(list->Item(i)->text(2), host))
            found = i;
    return found;
}

bool TFrameAddress::AskReplace() {
    return KelMessageBox(this, _("Прибор с таким адресом уже существует в списке. Заменить?"), _("Внимание"),
                         MB_YESNO | MB_ICONWARNING) == IDYES;
}

// ---- config.xml ------------------------------------------------------------

void TFrameAddress::LoadConfig(pugi::xml_node root) {
    Loading = true;
    const SConnectManagerConfig cm = ReadConnectManager(root);
    if (AllCheckBox->Checked() != cm.SearchAll)
        AllCheckBox->SetChecked(cm.SearchAll);
    // A height from the file is never more than the screen holds.
    const QRect area = Torvel::AvailableArea(window());
    SetSearchHeight(area.isEmpty() ? cm.SearchHeight : std::min(cm.SearchHeight, area.height()));
    SetShowSearch(cm.ShowSearch);

    SAddressGroupConfig group = ReadAddressGroup(root, GroupType);
    if (!group.Present) {
        SAddressEntry def;
        def.Name = _("Адрес по умолчанию");
        def.Host = QString::fromLatin1(kDefaultInstrumentAddress);
        group.Entries.push_back(def);
    }
    FavoriteList->BeginUpdate();
    for (const SAddressEntry& e : group.Entries)
        AddDeviceRow(FavoriteList, e);
    FavoriteList->EndUpdate();

    CheckBoxAutoConnect->SetChecked(group.AutoConnect);
    LastHost = group.LastHost;
    if (FavoriteList->ItemCount() > 0)
        SelectRow(FavoriteList, 0);
    UpdateFindButton();
    Loading = false;
}

void TFrameAddress::SaveConfig(pugi::xml_node root) {
    // The operator's height is kept while the dialog is made lower than it
    // needs; but not a height no dialog on this screen can give: the panel
    // shows at most what a dialog as tall as the screen leaves it.
    int height = GetSearchHeight();
    const QRect area = Torvel::AvailableArea(window());
    const int most = area.height() - (window()->frameGeometry().height() - BaseShader->height()) -
                     kFavMinHeight - kSplitterHeight;
    if (!area.isEmpty() && most >= FSearchLeast)
        height = std::min(height, most);
    WriteSearchSettings(root, ActionShowFind->isChecked(), height, AllCheckBox->Checked());
    WriteAddressGroup(root, GroupType, CheckBoxAutoConnect->Checked(), LastHost, Favorites());
}

bool TFrameAddress::RequestSave() {
    if (auto* dialog = qobject_cast<TFormConnect*>(window()))
        return dialog->Save();
    return true;
}

bool TFrameAddress::RequestBookFits() {
    if (auto* dialog = qobject_cast<TFormConnect*>(window()))
        return dialog->BookFits();
    return true;
}

void TFrameAddress::BindAutoConnectClick() {
    // A refused save was told by the dialog in a box, and the book kept.
    CheckBoxAutoConnect->OnClick = [this](QObject*) { (void)RequestSave(); };
}

// ---- editing -----------------------------------------------------------------

void TFrameAddress::ActionAddExecute() {
    TFormEditItem dialog(window());
    dialog.setWindowTitle(_("Добавить запись"));
    if (ActiveList == FindList) {
        const int row = FindList->ItemIndex();
        if (row >= 0 && TKelListView::SubItemCount(FindList->Item(row)) > 3) {
            const SAddressEntry e = RowEntry(FindList, row);
            dialog.EditDesc->setText(e.Name);
            dialog.EditAddr->setText(e.Host);
            dialog.EditType->setText(e.Type);
            dialog.EditSerial->setText(e.Serial);
        }
    }
    if (dialog.ShowModal() == QDialog::Accepted) {
        const SAddressEntry e{dialog.EditDesc->text(), dialog.EditAddr->text(), dialog.EditType->text(),
                              dialog.EditSerial->text(), QString()};
        const int dup = FindDuplicate(FavoriteList, e.Host);
        if (dup < 0) {
            AddDeviceRow(FavoriteList, e);
            const int last = FavoriteList->ItemCount() - 1;
            // A favourite the book cannot hold and still be read back, or
            // one that did not reach the file, is taken off again; the save
            // has said why.
            if (!RequestSave()) {
                FavoriteList->DeleteItem(last);
                UpdateConnectButton();
                return;
            }
            SelectRow(FavoriteList, last);
            FavoriteList->MoveRow(last, 0);
            ChooseFavorite(0);
        } else {
            if (!AskReplace())
                return;
            // Saved at once, as a new favourite is.
            // A refused entry was told in a box, and the row kept as it was.
            (void)ReplaceFavorite(dup, {e.Name, e.Host, e.Type, e.Serial, RowEntry(FavoriteList, dup).State},
                                  true);
        }
    }
    UpdateConnectButton();
}

void TFrameAddress::ActionChangeExecute() {
    const int row = FavoriteList->ItemIndex();
    if (row < 0 || TKelListView::SubItemCount(FavoriteList->Item(row)) < 4)
        return;
    TFormEditItem dialog(window());
    dialog.setWindowTitle(_("Изменить запись"));
    const SAddressEntry old = RowEntry(FavoriteList, row);
    dialog.EditDesc->setText(old.Name);
    dialog.EditAddr->setText(old.Host);
    dialog.EditType->setText(old.Type);
    dialog.EditSerial->setText(old.Serial);
    if (dialog.ShowModal() != QDialog::Accepted) {
        SelectRow(FavoriteList, row);
        return;
    }
    if (FindDuplicate(FavoriteList, dialog.EditAddr->text(), row) >= 0) {
        KelMessageBox(
            this,
            _("Прибор с таким адресом уже существует в списке.\nИзменение выбранного прибора отменено."),
            _("Внимание"), MB_OK | MB_ICONWARNING);
        return;
    }
    // A refused entry was told in a box, and the row kept as it was.
    (void)ReplaceFavorite(row,
                          {dialog.EditDesc->text(), dialog.EditAddr->text(), dialog.EditType->text(),
                           dialog.EditSerial->text(), old.State},
                          true);
    SelectRow(FavoriteList, row);
}

void TFrameAddress::ActionDeleteExecute() {
    int row = FavoriteList->ItemIndex();
    if (row < 0)
        return;
    const QString text = _("Удалить запись") + QLatin1Char('"') +
                         QuotedDescription(FavoriteList->Item(row)->text(1)) + QLatin1String("\"?");
    if (KelMessageBox(this, text, _("Подтвердите удаление"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        FavoriteList->DeleteItem(row);
        FavoriteList->Enumerate();
        // A refused save was told by the dialog in a box, and the book kept.
        (void)RequestSave();
    }
    row = std::min(row, FavoriteList->ItemCount() - 1);
    UpdateConnectButton();
    if (row >= 0)
        SelectRow(FavoriteList, row);
}

void TFrameAddress::ActionUpExecute() {
    TKelListView* list = ActiveList ? ActiveList : FavoriteList;
    const int row = list->ItemIndex();
    if (row <= 0)
        return;
    list->SwapRows(row, row - 1);
    if (list == FavoriteList)
        // A refused save was told by the dialog in a box, and the book kept.
        (void)RequestSave();
    SelectRow(list, row - 1);
}

void TFrameAddress::ActionDownExecute() {
    TKelListView* list = ActiveList ? ActiveList : FavoriteList;
    const int row = list->ItemIndex();
    if (row < 0 || row >= list->ItemCount() - 1)
        return;
    list->SwapRows(row, row + 1);
    if (list == FavoriteList)
        // A refused save was told by the dialog in a box, and the book kept.
        (void)RequestSave();
    SelectRow(list, row + 1);
}

void TFrameAddress::TBXButAddClick() {
    const int row = FindList->ItemIndex();
    if (row < 0)
        return;
    const SAddressEntry e = RowEntry(FindList, row);
    const int dup = FindDuplicate(FavoriteList, e.Host);
    // The book is saved later, at the dialog's close; an entry it could not
    // hold then and still be read back is refused at once, as the add
    // dialog's is, with the box that names the cap.
    if (dup < 0) {
        AddDeviceRow(FavoriteList, e);
        if (!RequestBookFits()) {
            FavoriteList->DeleteItem(FavoriteList->ItemCount() - 1);
            UpdateConnectButton();
            return;
        }
        FavoriteList->MoveRow(FavoriteList->ItemCount() - 1, 0);
        ChooseFavorite(0);
        FavoriteIndex = 0;
        EnableSearchControls(true);
    } else if (AskReplace()) {
        // A refused entry was told in a box, and the row kept as it was.
        (void)ReplaceFavorite(dup, e, false);
    }
    UpdateConnectButton();
}

// ---- mouse, keys, drag and drop ----------------------------------------------

void TFrameAddress::SetConnectItem(QAction* item, const QString& host) {
    const bool connected = host == ConnectedHost;
    item->setText(connected ? _("Отключиться") : _("Подключиться"));
    item->setShortcut(connected ? QKeySequence() : QKeySequence(Qt::Key_Return));
    item->setProperty("disconnect", connected);
}

void TFrameAddress::ListMouseDown(TKelListView* list, QMouseEvent* event) {
    MouseDownPoint = event->globalPosition().toPoint();
    UpdateEditActions(list);
    const int row = list->RowAt(event->position().toPoint());
    if (row >= 0) {
        Filling = false;
        list->SetItemIndex(row);
        (list == FavoriteList ? FavoriteIndex : FindIndex) = row;
        if (event->button() == Qt::RightButton) {
            const bool fav = list == FavoriteList;
            const SAddressEntry e = RowEntry(list, row);
            if (!SearchName.isEmpty() && !SchemeName.isEmpty()) {
                bool show = GetSelectedHost() == QLatin1String("localhost");
                for (const QString& part : SearchName.split(QLatin1Char(';')))
                    show = show || e.Type.contains(part);
                (fav ? ItemMenuDesktopShortcut : ItemMenuDesktopShortcut1)->setVisible(show);
            }
            SetConnectItem(fav ? ItemMenuConnect : ItemMenuConnect2, e.Host);
            (fav ? MenuFavorite : MenuFind)->popup(event->globalPosition().toPoint());
        }
    } else if (list->ItemCount() > 0) {
        SelectRow(list, list == FavoriteList ? FavoriteIndex : FindIndex);
    }
    if (list == FavoriteList)
        UpdateConnectButton();
}

void TFrameAddress::ListKeyDown(TKelListView*, int& key, Qt::KeyboardModifiers shift) {
    // Shift+F10 is the menu key of keyboards without one.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && shift == Qt::ShiftModifier)) {
        key = 0;
        TKelListView* list = ActiveList;
        if (!list)
            return;
        if (list->isHeaderHidden()) {
            AssertFunction(__DATE__, "GuiConnect\\FrameAddress", "LVHeaderHeight", 1353,
                           QStringLiteral("(hHeaderCtrl = ::GetDlgItem(pLV->Handle, 0)) != NULL"));
            return;
        }
        const int rowHeight = list->ItemCount() > 0 ? list->visualItemRect(list->Item(0)).height() : 17;
        const QPoint at(0, list->header()->height() + rowHeight * (list->ItemIndex() + 1));
        if (list->SelCount() == 1) {
            const bool fav = list == FavoriteList;
            SetConnectItem(fav ? ItemMenuConnect : ItemMenuConnect2, RowEntry(list, list->ItemIndex()).Host);
            (fav ? MenuFavorite : MenuFind)->popup(list->mapToGlobal(at));
        }
        return;
    }
    QAction* action = nullptr;
    if (shift == Qt::NoModifier) {
        if (key == Qt::Key_Insert)
            action = ActionAdd;
        else if (key == Qt::Key_Delete)
            action = ActionDelete;
        else if (key == Qt::Key_Space)
            action = ActionChange;
    }
    if (!action)
        return;
    key = 0;
    if (action->isEnabled())
        action->trigger();
}

// ---- device commands ---------------------------------------------------------

void TFrameAddress::TBXMenuConnect() {
    if (OnConnectRequest)
        OnConnectRequest(this);
}

void TFrameAddress::TBXMenuDisconnect() {
    if (OnDisconnectRequest)
        OnDisconnectRequest(this);
}

void TFrameAddress::TBXItemAddressClick() {
    const QString host = GetSelectedHost();
    // Dropped: it fails only without an application's clipboard, where there
    // is nothing to copy into and the item simply copies nothing.
    if (!host.isEmpty())
        (void)CopyTextToClipboard(UtoA(host).c_str());
}

QUrl TFrameAddress::WebAddress(const QString& host) {
    // Rows hold "host", "host:port" or "host:inst0": the web interface is on
    // the host's own HTTP port. A bracketed IPv6 literal keeps its colons.
    QString name = host;
    if (name.startsWith(QLatin1Char('['))) {
        const int close = name.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QUrl();
        const QString rest = name.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return QUrl();
        name = name.mid(1, close - 1);
    } else {
        name = name.section(QLatin1Char(':'), 0, 0);
    }
    if (name.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Strict mode refuses "/", "@", "#" and every other character a host
    // name cannot hold, so no outside text picks another site or path.
    url.setHost(name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

void TFrameAddress::TBXMenuWeb() {
    const QUrl url = WebAddress(GetSelectedHost());
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void TFrameAddress::ItemMenuDesktopShortcutClick() {
    if (!ActiveList)
        return;
    const int row = ActiveList->ItemIndex();
    if (row < 0)
        return;
    const SAddressEntry e = RowEntry(ActiveList, row);
    if (SchemeIcon > 0 && _("Подключиться") != QString::fromUtf8("Подключиться"))
        ++SchemeIcon;
    QString failure;
    if (WriteDesktopShortcut(DesktopFolder(), e.Name, SchemeName, e.Host, &failure).isEmpty())
        KelMessageBox(this, _("Не удалось сохранить ярлык на рабочий стол.") + QLatin1Char('\n') + failure,
                      _("Ошибка"), MB_OK | MB_ICONERROR);
}

void TFrameAddress::ListDragOver(TKelListView* target, QObject* source, bool& accept) {
    accept = qobject_cast<TKelListView*>(source) != nullptr && target != FindList;
}

void TFrameAddress::ListDragDrop(TKelListView* target, QObject* sourceObject, const QPoint& pos) {
    auto* source = qobject_cast<TKelListView*>(sourceObject);
    if (!source || target == FindList)
        return;
    const int dragged = source->ItemIndex();
    if (dragged < 0)
        return;
    const SAddressEntry e = RowEntry(source, dragged);
    const int dup = target != source ? FindDuplicate(target, e.Host) : -1;
    // A search result dropped on the favourites is held to the book's caps
    // at once, as "В избранное" holds it: refused, the favourites stay as
    // they were.
    if (dup >= 0) {
        if (!AskReplace())
            return;
        // A refused entry was told in a box, and the row kept as it was.
        (void)ReplaceFavorite(dup, e, false);
    } else {
        const int under = target->RowAt(pos);
        int remembered;
        int removeAt = dragged;
        if (under >= 0) {
            int insertAt = under;
            if (target == source && dragged < under)
                ++insertAt;
            remembered = under;
            if (insertAt >= target->ItemCount()) {
                AddDeviceRow(target, e);
            } else {
                target->AddItem(QString::number(insertAt + 1), {e.Name, e.Host, e.Type, e.Serial, e.State},
                                insertAt);
                if (target == source && insertAt <= dragged)
                    ++removeAt;
            }
        } else {
            AddDeviceRow(target, e);
            remembered = target->ItemCount() - 1;
        }
        if (target == source) {
            target->DeleteItem(removeAt);
        } else if (!RequestBookFits()) {
            // The copy went in at `remembered`; the others keep their numbers.
            target->DeleteItem(remembered);
            UpdateConnectButton();
            return;
        }
        // The copy was numbered for its insert position and the deleted row
        // left a gap: number the rows again, as a delete does.
        target->Enumerate();
        if (remembered < target->ItemCount())
            ChooseFavorite(remembered);
        (target == FavoriteList ? FavoriteIndex : FindIndex) = remembered;
    }
    EnableSearchControls(FavoriteList->ItemCount() > 0);
    UpdateConnectButton();
}
