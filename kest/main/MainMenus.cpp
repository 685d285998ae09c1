// Actions, main menu, toolbar, pop-up menus and status bar of the main window.
#include "main/Main.h"
#include "main/StatusPanelLabel.h"
#include "main/HandlerGuard.h"

#include "core/Translate.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>

namespace {
// Builds one action with owner as its Qt parent, so the action is deleted together with the owner
// and nothing here has to free it. A hint goes to both the tool tip and the status tip. With no
// hint, Qt makes the tool tip from the caption, so callers that pass no hint still get one.
QAction* MakeAction(QObject* owner, const QString& caption, const QString& hint = QString(),
                    QKeySequence shortcut = QKeySequence()) {
    auto* a = new QAction(caption, owner);
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}
} // namespace

// Has to run before BuildMenus and BuildToolBar, which add these pointers to menus and the toolbar
// and read captions from them. Creation and placement are separate steps, so a new action also has
// to be added to a menu, pop-up or toolbar before the user can see it.
void TMain::BuildActions() {
    // A key belongs to one action per window: if two enabled actions shared F7, Qt would call the
    // shortcut ambiguous and trigger neither of them.
    ConnectAction = MakeAction(this, _("Подключиться к прибору"), QString(), QKeySequence(Qt::Key_F7));
    DisconnectAction = MakeAction(this, _("Отключиться от прибора"), QString(), QKeySequence(Qt::Key_F8));
    EnableRFAction = MakeAction(this, _("Включить выход РЧ"), QString(), QKeySequence(Qt::Key_F5));
    HandModeStepAction = MakeAction(this, _("Следующая точка"), QString(), QKeySequence(Qt::Key_F6));
    // The toolbar twins run the same handlers; the shortcuts live on the menu actions.
    ToolbarConnectAction = MakeAction(this, _("Подключиться к прибору"));
    ToolbarDisconnectAction = MakeAction(this, _("Отключиться от прибора"));
    ToolbarEnableRFAction = MakeAction(this, _("Включить выход РЧ"));
    ToolbarHandModeStepAction = MakeAction(this, _("Следующая точка"));
    // The menu action and its toolbar twin are separate QAction objects that share nothing but the
    // handler. Enabling, disabling or renaming one has no effect on the other, so state changes
    // have to be made on both, as the loop that disables them below does.
    for (QAction* a : {ConnectAction, ToolbarConnectAction})
        connect(a, &QAction::triggered, this, Guarded([this] { ConnectActionExecute(); }));
    for (QAction* a : {DisconnectAction, ToolbarDisconnectAction})
        connect(a, &QAction::triggered, this, Guarded([this] { DisconnectActionExecute(); }));
    // Nothing is connected yet: the window starts as a disconnect leaves it,
    // whether the first connection is made, failed or never asked for.
    for (QAction* a : {DisconnectAction, ToolbarDisconnectAction, EnableRFAction, ToolbarEnableRFAction})
        a->setEnabled(false);

    ExitAction = MakeAction(this, _("Выход из программы"));
    connect(ExitAction, &QAction::triggered, this, Guarded([this] { ExitActionExecute(); }));
    AboutAction = MakeAction(this, _("О программе..."));
    connect(AboutAction, &QAction::triggered, this, Guarded([this] { AboutActionExecute(); }));
    HelpAction = MakeAction(this, _("Справка"), QString(), QKeySequence(Qt::Key_F1));
    // A disabled action ignores its shortcut as well as clicks, so F1 does not reach
    // HelpActionExecute through this action until it is enabled.
    HelpAction->setEnabled(false);
    connect(HelpAction, &QAction::triggered, this, Guarded([this] { HelpActionExecute(); }));
    SettingsAction = MakeAction(this, _("Настройки..."));

    NewProfileListAction = MakeAction(this, _("Создать список профилей"));
    OpenProfileListAction = MakeAction(this, _("Открыть список профилей"));
    // The open and save commands exist twice: the Menu... pair, with dots in the caption, stands
    // behind the main menu items, while the plain pair goes into ProfilePopup. Enabling one of a
    // pair leaves the other as it was.
    MenuOpenProfileListAction = MakeAction(this, _("Открыть список профилей..."));
    SaveProfileListAction = MakeAction(this, _("Сохранить список профилей"));
    MenuSaveProfileListAction = MakeAction(this, _("Сохранить список профилей..."));
    AddProfileAction = MakeAction(this, _("Добавить профиль"));
    UpdateProfileAction = MakeAction(this, _("Обновить профиль"));
    EditProfileCommentAction = MakeAction(this, _("Редактировать комментарий"));
    DeleteProfileAction = MakeAction(this, _("Удалить профиль"));
    ApplyProfileAction = MakeAction(this, _("Применить профиль"));

    NewListAction = MakeAction(this, _("Новый список"), _("Создать новый список"));
    OpenListAction = MakeAction(this, _("Открыть список"), _("Открыть список"));
    OpenListAndAddAction = MakeAction(this, _("Открыть список и добавить к текущему"),
                                      _("Открыть список и добавить к текущему"));
    SaveListAction = MakeAction(this, _("Сохранить список"), _("Сохранить текущий список"));
    AddLineAction = MakeAction(this, _("Добавить"), _("Добавить сегмент"));
    EditLineAction = MakeAction(this, _("Редактировать"), _("Редактировать выбранный сегмент"));
    DeleteLineAction = MakeAction(this, _("Удалить"), _("Удалить выбранный сегмент"));
    UpLineAction = MakeAction(this, _("Переместить вверх"), _("Поднять сегмент на одну строку"));
    DownLineAction = MakeAction(this, _("Переместить вниз"), _("Опустить сегмент на одну строку"));
    SelAllAction = MakeAction(this, _("Выделить все"), _("Установить выделение для всех сегментов"));
    DeselAllAction = MakeAction(this, _("Снять выделение"), _("Снять выделение для всех сегментов"));

    NewCatAction = MakeAction(this, _("Новый каталог"));
    OpenCatAction = MakeAction(this, _("Открыть каталог"));
    OpenCatAndAddAction = MakeAction(this, _("Открыть каталог и добавить к текущему"));
    SaveCatAction = MakeAction(this, _("Сохранить каталог"));
    AddFileAction = MakeAction(this, _("Добавить файл"));
    DeleteFileAction = MakeAction(this, _("Удалить файл"));
    LoadCatAction = MakeAction(this, _("Загрузить каталог в прибор"));
    AddSeqToCatAction = MakeAction(this, _("Новая последовательность"));
    AddFileToSeqAction = MakeAction(this, _("Добавить файл в последовательность"));
    DelFileFromSeqAction = MakeAction(this, _("Удалить файл из последовательности"));
    DownFileInSeqAction = MakeAction(this, _("Переместить вниз"));
    UpFileInSeqAction = MakeAction(this, _("Переместить вверх"));
    SaveSeqAction = MakeAction(this, _("Сохранить последовательность"));
    OpenOndrixAction = MakeAction(this, _("Создать сигнал"));
}

// Most entries here are the shared actions themselves, so their caption, state and shortcut show
// up without further work. Entries made with addAction(text) are new actions owned by their menu
// and have to be connected and kept in step by hand.
void TMain::BuildMenus() {
    MainMenu = new TKelMainMenu(this);
    setMenuBar(MainMenu);

    QMenu* control = MainMenu->addMenu(_("&Управление"));
    control->addAction(ConnectAction);
    control->addAction(DisconnectAction);
    control->addAction(EnableRFAction);
    SuperUserMI = control->addMenu(_("Режим суперпользователя"));
    // The three entries keep no member pointer, so their order in SuperUserMI is what tells them
    // apart: log in, change password, log out. The first starts enabled and the other two
    // disabled.
    SuperUserMI->addAction(_("Вход..."));
    SuperUserMI->addAction(_("Сменить пароль..."))->setEnabled(false);
    SuperUserMI->addAction(_("Выход"))->setEnabled(false);
    // SettingsMI is a second name for the same object, not a copy, so hiding it below hides
    // SettingsAction wherever it has been added.
    SettingsMI = SettingsAction;
    control->addAction(SettingsMI);
    // The separator is kept in a member so that it can be hidden along with the settings item;
    // otherwise a lone line would remain above the exit item.
    Separator2MI = control->addSeparator();
    // Both stay hidden until the window is first shown.
    SettingsMI->setVisible(false);
    Separator2MI->setVisible(false);
    control->addAction(ExitAction);

    QMenu* profile = MainMenu->addMenu(_("&Профиль"));
    // The caption is copied once, at this moment. Later changes to the action's text do not reach
    // the menu item; the connections below carry over the enabled state and nothing else.
    OpenProfileListMI = profile->addAction(MenuOpenProfileListAction->text());
    SaveProfileListMI = profile->addAction(MenuSaveProfileListAction->text());
    DefaultSettingsMI = profile->addAction(_("Настройки по умолчанию"));
    // The item triggers the action rather than a handler, so whatever is connected to the action
    // runs for the menu too. QAction::trigger does nothing while the action is disabled.
    connect(OpenProfileListMI, &QAction::triggered, MenuOpenProfileListAction, &QAction::trigger);
    connect(SaveProfileListMI, &QAction::triggered, MenuSaveProfileListAction, &QAction::trigger);
    // The menu items follow their actions' enabled state.
    connect(MenuOpenProfileListAction, &QAction::changed, OpenProfileListMI,
            Guarded([this] { OpenProfileListMI->setEnabled(MenuOpenProfileListAction->isEnabled()); }));
    // QAction::changed fires for any property, not just the enabled state, so the lambda reads the
    // state afresh each time. The link runs one way, from action to item, and cannot loop. Both
    // start enabled, which is why no first copy is needed.
    connect(MenuSaveProfileListAction, &QAction::changed, SaveProfileListMI,
            Guarded([this] { SaveProfileListMI->setEnabled(MenuSaveProfileListAction->isEnabled()); }));

    QMenu* view = MainMenu->addMenu(_("&Вид"));
    CompactViewMI = view->addAction(_("Компактный вид"));
    FullViewMI = view->addAction(_("Расширенный вид"));
    connect(CompactViewMI, &QAction::triggered, this, Guarded([this] { SetCompactViewItemClick(); }));
    connect(FullViewMI, &QAction::triggered, this, Guarded([this] { SetFullViewItemClick(); }));
    view->addSeparator();
    QMenu* theme = view->addMenu(_("Тема"));
    DarkThemeMI = theme->addAction(_("Темная"));
    LightThemeMI = theme->addAction(_("Светлая"));
    // The two items are checkable but are not put in a QActionGroup here, so Qt does not clear one
    // when the other is checked. Code that switches the theme has to set both marks.
    for (QAction* a : {DarkThemeMI, LightThemeMI})
        a->setCheckable(true);
    // F1 on either theme item opens the theme page.
    theme->setProperty("helpContext", 301);

    QMenu* help = MainMenu->addMenu(_("&Справка"));
    help->addAction(HelpAction);
    WebSiteMI = help->addAction(_("&Сайт «НПФ «Торвел»"));
    help->addSeparator();
    help->addAction(AboutAction);

    // The pop-up holds the same action objects as the rest of the window, so disabling
    // DeleteProfileAction, for example, greys it out here too.
    ProfilePopup = new TKelPopupMenu(this);
    for (QAction* a : {NewProfileListAction, OpenProfileListAction, SaveProfileListAction})
        ProfilePopup->addAction(a);
    ProfilePopup->addSeparator();
    for (QAction* a : {AddProfileAction, UpdateProfileAction, EditProfileCommentAction, DeleteProfileAction,
                       ApplyProfileAction})
        ProfilePopup->addAction(a);
    ListPopup = new TKelPopupMenu(this);
    for (QAction* a : {NewListAction, OpenListAction, SaveListAction, AddLineAction, EditLineAction,
                       DeleteLineAction, UpLineAction, DownLineAction, SelAllAction, DeselAllAction})
        ListPopup->addAction(a);
}

void TMain::BuildToolBar() {
    DeviceActionsTB = new TKelToolBar(this);
    // QMainWindow::saveState and restoreState identify toolbars by object name, so renaming it
    // would make a saved layout miss this bar.
    DeviceActionsTB->setObjectName(QStringLiteral("DeviceActionsTB"));
    DeviceActionsTB->setMovable(false);
    DeviceActionsTB->setIconSize(QSize(24, 24));
    for (QAction* a :
         {ToolbarConnectAction, ToolbarDisconnectAction, ToolbarEnableRFAction, ToolbarHandModeStepAction})
        DeviceActionsTB->addAction(a);
    addToolBar(Qt::TopToolBarArea, DeviceActionsTB);
    AssignActionImages();
}

void TMain::BuildStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(true);
    setStatusBar(StatusBar);
    struct Panel {
        const char* text;
        const char* tip;
        int width;
    };
    // A row's position is its index in StatusPanels and the number in its object name: row 1
    // becomes StatusPanel1, 215 wide. The test below that picks which texts are translated also
    // goes by index, so moving a row means changing that test and every use of StatusPanels.
    const Panel panels[4] = {
        {"--------", "Имя прибора", 90},
        {"с/н: -------", "Серийный номер прибора", 215},
        {"IP: ---.---.---.---", "IP-адрес или сетевое имя прибора", 110},
        {"Не подключен", "Состояние подключения к прибору", 108},
    };
    // The bound 4 matches the table above, and StatusPanels must have room for as many entries.
    for (int i = 0; i < 4; ++i) {
        auto* label = new TStatusPanelLabel(panels[i].width, StatusBar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // "--------" and "IP: ..." are not texts of a language.
        label->setText(i == 1 || i == 3 ? Torvel::Translate("Kest", panels[i].text)
                                        : QString::fromUtf8(panels[i].text));
        label->setToolTip(Torvel::Translate("Kest", panels[i].tip));
        StatusBar->addWidget(label);
        StatusPanels[i] = label;
    }
    StepProgress = new QProgressBar(StatusBar);
    // With a range of 0 to 100 the %p in the format equals the value itself: setValue(37) shows
    // 37%.
    StepProgress->setRange(0, 100);
    StepProgress->setValue(0);
    StepProgress->setTextVisible(true);
    StepProgress->setFormat(QStringLiteral("%p%"));
    StepProgress->setFixedWidth(50);
    StepProgress->setToolTip(_("Прогресс свипирования (для ручного режима)"));
    StatusBar->addWidget(StepProgress);
}
