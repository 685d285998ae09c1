// Start-up of the main window: caption, limits, address and theme after a
// start with nothing stored, the "-a" argument, the shell's sizes and views,
// the pulse panel in restricted mode, Exit and the window's own close.
#include "MainFixture.h"

#include "paths/Paths.h"

#include "connect/FormConnect.h"
#include "core/Translate.h"

#include "buttons/KelButton.h"
#include "buttons/ScrollButton.h"
#include "controls/KelGroupBox.h"
#include "controls/KelListView.h"
#include "controls/KelSplitter.h"
#include "device/DeviceHost.h"
#include "entry/KelNumEdit.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"
#include "gui/KelColor.h"
#include "theme/KelShader.h"
#include "theme/KelStyleManager.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <set>
#include <vector>

TEST_F(MainWindowTest, StartsWithDefaultLimitsAddressAndDarkTheme) {
    TestMain& m = Shown();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("КЕСТ - Программа управления векторным генератором сигналов"));
    EXPECT_EQ(m.FMinFrequency, 0.0);
    EXPECT_EQ(m.FMaxFrequency, 1.1e11);
    EXPECT_EQ(m.FMinPower, -130.0);
    EXPECT_EQ(m.FMaxPower, 35.0);
    EXPECT_EQ(m.FMaxSweepPoints, 100001.0);
    EXPECT_EQ(m.FMaxListPoints, 2501.0);
    EXPECT_EQ(m.FHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m.FPort, 5025);
    EXPECT_EQ(m.FSettings.KestTheme, 5);
    // Without a settings file the save folder is the data folder.
    EXPECT_EQ(m.FSettings.DataDirectory, GetVQDir(edData));
    EXPECT_TRUE(m.FSettings.CarrierFreqNotification);
    EKelTheme theme = ktLight;
    ASSERT_EQ(GetCurrentKelTheme(theme), 0);
    EXPECT_EQ(theme, ktDark);
    EXPECT_TRUE(m.DarkThemeMI->isChecked());
    EXPECT_EQ(m.FDevice, nullptr);
    EXPECT_TRUE(m.FRestricted);
    EXPECT_FALSE(m.FConnected);
    EXPECT_EQ(m.FDeviceType, 1);
    EXPECT_EQ(m.FAppliedProfile, -1);
    EXPECT_EQ(m.FEditedProfile, -1);
    EXPECT_EQ(m.FUploadIndex, -1);
    EXPECT_TRUE(m.FShown);
    // The build puts the help file beside the tests.
    EXPECT_TRUE(m.HelpAction->isEnabled());
    EXPECT_EQ(m.FHelpFile, Torvel::ExecutableDir() + QStringLiteral("/Help/Kest.chm"));
    EXPECT_EQ(m.minimumWidth(), 990);
    EXPECT_EQ(m.minimumHeight(), 590);
    EXPECT_TRUE(m.FirstActivateTimer->isActive());
    EXPECT_EQ(m.FirstActivateTimer->interval(), 1500);
    EXPECT_FALSE(m.Timer1->isActive());
    EXPECT_EQ(m.Timer1->interval(), 1000);
    EXPECT_EQ(prompts.Count(), 0);
}

TEST_F(MainWindowTest, ThemeAndDataFolderComeFromTheUserSettings) {
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                    QStringLiteral("Kest"));
        s.setValue(QStringLiteral("Settings/KestTheme"), 6);
        s.setValue(QStringLiteral("Settings/DataDirectory"), QStringLiteral("/data/waves"));
        s.setValue(QStringLiteral("Settings/CarrierFreqNotification"), false);
    }
    TestMain& m = Make();
    EXPECT_EQ(m.FSettings.KestTheme, 6);
    EXPECT_EQ(m.FSettings.DataDirectory, QStringLiteral("/data/waves"));
    EXPECT_FALSE(m.FSettings.CarrierFreqNotification);
    EXPECT_TRUE(m.LightThemeMI->isChecked());
}

TEST_F(MainWindowTest, LastAddressPairWinsAndATrailingOptionIsIgnored) {
    const struct {
        QStringList args;
        QString address;
    } cases[] = {
        {{"Kest.dat"}, ""},
        {{"Kest.dat", "-a", "10.0.0.1"}, "10.0.0.1"},
        {{"Kest.dat", "-a", "10.0.0.1", "-a", "10.0.0.2:5026"}, "10.0.0.2:5026"},
        {{"Kest.dat", "-a", "10.0.0.1", "-a"}, "10.0.0.1"},
        {{"Kest.dat", "-a"}, ""},
        {{"Kest.dat", "-x", "-a", "h:1", "other"}, "h:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TestMain& m = Make(c.args);
        EXPECT_EQ(m.FConnectAddress, c.address);
        main.reset();
    }
}

TEST_F(MainWindowTest, BuildsTwentyEditorsThirtyOneButtonsAndNineContainers) {
    TestMain& m = Shown();
    ASSERT_EQ(m.FNumEdits.size(), 20u);
    const TKelNumEdit* order[] = {
        m.edtStart,    m.edtStop,          m.edtCenter,          m.edtSpan,           m.edtPoints,
        m.PowStart,    m.PowStop,          m.PowCenter,          m.PowSpan,           m.PowPoints,
        m.DwellEdit,   m.SyncTimeEdit,     m.PhaseDelayEdit,     m.TauSingleEdit,     m.PeriodSingleEdit,
        m.QSingleEdit, m.PeriodPacketEdit, m.SyncGenHiLevelEdit, m.SyncGenPeriodEdit, m.RGTuneEdit};
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(m.FNumEdits[i], order[i]) << i;
    ASSERT_EQ(m.FButtons.size(), 31u);
    for (TKelButton* b : m.FButtons)
        EXPECT_NE(b, nullptr);
    ASSERT_EQ(m.ControlPS->GetContainersCount(), 9);
    const char* names[] = {"FreqPan",      "PowPan", "ControlPan", "SyncPan", "OGPan",
                           "AnalogModPan", "PMPan",  "SGPan",      "IQPan"};
    for (const char* name : names)
        EXPECT_NE(m.ControlPS->GetContainer(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(m.ControlPS->ItemIndex(), 0);
    // Shown once the window is: every container but the pulse panel, which
    // restricted mode keeps hidden, and the catalogue page.
    EXPECT_TRUE(m.PageControl->isTabVisible(m.PageControl->indexOf(m.FileListSheet)));
    EXPECT_TRUE(m.SettingsMI->isVisible());
    EXPECT_FALSE(m.PMPan->isVisibleTo(&m));
    // The hidden editors stay hidden.
    for (QWidget* w : {static_cast<QWidget*>(m.PhaseDelayEdit), static_cast<QWidget*>(m.SyncGenHiLevelEdit),
                       static_cast<QWidget*>(m.SyncGenPeriodEdit)})
        EXPECT_FALSE(w->isVisibleTo(&m));
}

TEST_F(MainWindowTest, StatusBarHasFiveSectionsWithTheirTextsTipsAndWidths) {
    TestMain& m = Shown();
    const struct {
        const char* text;
        const char* tip;
        int width;
    } panels[] = {{"--------", "Имя прибора", 90},
                  {"с/н: -------", "Серийный номер прибора", 215},
                  {"IP: ---.---.---.---", "IP-адрес или сетевое имя прибора", 110},
                  {"Не подключен", "Состояние подключения к прибору", 108}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.StatusPanels[i]->text(), QString::fromUtf8(panels[i].text));
        EXPECT_EQ(m.StatusPanels[i]->toolTip(), QString::fromUtf8(panels[i].tip));
        EXPECT_GE(m.StatusPanels[i]->width(), panels[i].width);
    }
    EXPECT_EQ(m.StepProgress->width(), 50);
    EXPECT_EQ(m.StepProgress->minimum(), 0);
    EXPECT_EQ(m.StepProgress->maximum(), 100);
    EXPECT_EQ(m.StepProgress->toolTip(), QStringLiteral("Прогресс свипирования (для ручного режима)"));
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndShortcuts) {
    TestMain& m = Shown();
    QStringList titles;
    for (QAction* a : m.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&Управление", "&Профиль", "&Вид", "&Справка"}));
    EXPECT_EQ(m.ExitAction->text(), QStringLiteral("Выход из программы"));
    EXPECT_EQ(m.AboutAction->text(), QStringLiteral("О программе..."));
    EXPECT_EQ(m.ConnectAction->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(m.DisconnectAction->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(m.EnableRFAction->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(m.HelpAction->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(m.CompactViewMI->text(), QStringLiteral("Компактный вид"));
    EXPECT_EQ(m.FullViewMI->text(), QStringLiteral("Расширенный вид"));
}

TEST_F(MainWindowTest, CompactThenFullViewRestoresSizeLimitsAndMaximize) {
    TestMain& m = Shown();
    const int f = m.FrameWidth();
    m.CompactViewMI->trigger();
    EXPECT_FALSE(m.MainPanel->isVisible());
    EXPECT_EQ(m.minimumWidth(), 2 * f + 300);
    EXPECT_EQ(m.maximumWidth(), 2 * f + 300);
    EXPECT_EQ(m.minimumHeight(), 140);
    EXPECT_FALSE(m.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(m.isVisible());
    m.FullViewMI->trigger();
    EXPECT_TRUE(m.MainPanel->isVisible());
    EXPECT_EQ(m.minimumWidth(), 2 * f + 990);
    EXPECT_EQ(m.minimumHeight(), 590);
    EXPECT_EQ(m.maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_GE(m.height(), 590);
    EXPECT_TRUE(m.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(m.isVisible());
}

TEST_F(MainWindowTest, RestrictedModeCanOnlyHideThePulsePanel) {
    TestMain& m = Shown();
    ASSERT_TRUE(m.FRestricted);
    m.ShowPulsePanel(true);
    EXPECT_FALSE(m.PMPan->isVisibleTo(&m));
    m.FRestricted = false;
    m.ShowPulsePanel(true);
    EXPECT_TRUE(m.PMPan->isVisibleTo(&m));
    m.FRestricted = true;
    m.ShowPulsePanel(false);
    EXPECT_FALSE(m.PMPan->isVisibleTo(&m));
}

TEST_F(MainWindowTest, ExitAsksFirstAndNoKeepsTheProgramRunning) {
    TestMain& m = Shown();
    prompts.Reply(Torvel::pbNo);
    m.ExitAction->trigger();
    ASSERT_EQ(prompts.Count(), 1);
    const Torvel::PromptRequest r = prompts.Last();
    EXPECT_EQ(r.text, QStringLiteral("Программа будет закрыта. Продолжить?"));
    EXPECT_EQ(r.caption, QStringLiteral("Подтверждение закрытия программы"));
    EXPECT_EQ(r.icon, Torvel::PromptIcon::Question);
    EXPECT_EQ(m.Terminations, 0);
    prompts.Reply(Torvel::pbYes);
    m.ExitAction->trigger();
    EXPECT_EQ(m.Terminations, 1);
    EXPECT_EQ(m.Saves, 0); // nothing connected: nothing to keep
}

TEST_F(MainWindowTest, CatalogueUploadEventsOutsideTheCatalogueAreIgnored) {
    TestMain& m = Shown();
    QEvent next(static_cast<QEvent::Type>(WM_UPLOAD_NEXT));
    EXPECT_TRUE(QCoreApplication::sendEvent(&m, &next));
    for (int index : {-1, 0, 5}) {
        m.FUploadIndex = index;
        CUploadProgressEvent progress(65536);
        EXPECT_TRUE(QCoreApplication::sendEvent(&m, &progress));
    }
}

TEST_F(MainWindowTest, CtrlAOnTheListSelectsEveryRow) {
    TestMain& m = Shown();
    m.FRestricted = false;
    m.FListSegments.assign(3, SListPoint{});
    m.RefillListView();
    m.ListLV->setEnabled(true);
    m.PageControl->setCurrentWidget(m.PointListSheet);
    QTest::keyClick(m.ListLV, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m.ListLV->SelCount(), 3);
}

namespace {

// Presses a bar in its middle, moves it by dy in ten steps and releases it.
void DragBar(QWidget* bar, int dy) {
    const QPoint start = bar->mapToGlobal(bar->rect().center());
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->mapFromGlobal(start));
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(bar, bar->mapFromGlobal(start + QPoint(0, dy * step / 10)));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(start + QPoint(0, dy)));
    QCoreApplication::processEvents();
}

// The catalogue page brought up in the shown window, its lists laid out.
bool ShowCataloguePage(TestMain& m) {
    m.PageControl->setCurrentWidget(m.FileListSheet);
    return QTest::qWaitForWindowExposed(&m) &&
           QTest::qWaitFor([&] { return m.SeqSG->height() > 0 && m.CatListSplitter->isVisible(); });
}

} // namespace

// The bar between the catalogue and the sequence, dragged with the mouse:
// the sequence follows it, the catalogue takes the rest, and the bar stops
// where the sequence is the page's client height less the catalogue's least
// height, twice the bar's height and 2.
TEST_F(MainWindowTest, TheCatalogueBarFollowsTheMouseAndStopsAboveTheCataloguesLeastHeight) {
    TestMain& m = Shown();
    ASSERT_TRUE(ShowCataloguePage(m));
    TKelSplitter* bar = m.CatListSplitter;
    const auto drag = [&](int dy) { DragBar(bar, dy); };
    const auto stacked = [&] {
        EXPECT_EQ(m.CatListSG->y(), m.CatalogSheetBase->contentsRect().y());
        EXPECT_EQ(m.CatListSG->geometry().bottom() + 1, bar->y());
        EXPECT_EQ(bar->geometry().bottom() + 1, m.SeqSG->y());
        EXPECT_EQ(m.SeqSG->geometry().bottom(), m.CatalogSheetBase->contentsRect().bottom());
    };
    const int before = m.SeqSG->height();
    drag(-30);
    EXPECT_EQ(m.SeqSG->height(), before + 30);
    stacked();
    drag(-2000);
    const int most =
        m.CatalogSheetBase->contentsRect().height() - m.CatListSG->minimumHeight() - 2 * bar->height() - 2;
    EXPECT_EQ(m.SeqSG->height(), most);
    EXPECT_EQ(m.CatListSG->height(), m.CatListSG->minimumHeight() + bar->height() + 2);
    stacked();
    // A taller window gives the room to the catalogue; the sequence keeps its height.
    m.resize(m.width(), m.height() + 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.CatListSG->height() > m.CatListSG->minimumHeight() + 50; }));
    EXPECT_EQ(m.SeqSG->height(), most);
    stacked();
}

// The catalogue's and the sequence's buttons while the bar between the two
// lists is dragged up and down with the mouse, at the window's first size
// and at its least (990 x 590): every button shown stands whole (28 x 28)
// beside its own list, over no other button and under no scroll band; a
// button that does not fit is out of sight, with a band beside its list to
// bring it in, and clicking the bands brings every button in. The sequence
// keeps room for a whole button between two bands: 28 + 2 x (16 + 2) = 64.
TEST_F(MainWindowTest, TheCatalogueAndSequenceButtonsStayBesideTheirListsAndScrollWhenTheyDoNotFit) {
    TestMain& m = Shown();
    ASSERT_TRUE(ShowCataloguePage(m));
    TKelSplitter* bar = m.CatListSplitter;
    const std::vector<TKelButton*> catalogue = {m.NewCatB,       m.OpenCatB,        m.OpenAddCatB,
                                                m.SaveCatB,      m.AddFileB,        m.DeleteFileB,
                                                m.LoadCatButton, m.OpenOndrixButton};
    const std::vector<TKelButton*> sequence = {m.AddNewSeqB,   m.AddFileToSeqB,  m.DelFileFromSeqB,
                                               m.UpFileInSeqB, m.DownFileInSeqB, m.SeveSeqB};
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    // What the screen shows of a button: its rectangle cut by every parent's.
    const auto seen = [&](const QWidget* w) {
        QRect r = global(w);
        for (const QWidget* p = w->parentWidget(); p && w->isVisible(); p = p->parentWidget())
            r &= global(p);
        return w->isVisible() ? r : QRect();
    };
    const auto bands = [&] {
        std::vector<QRect> out;
        for (const TScrollButton* b : m.FileListSheet->findChildren<TScrollButton*>())
            if (b->isVisible())
                out.push_back(global(b));
        return out;
    };
    // The buttons of one list shown whole beside it; the indexes of those shown.
    const auto check = [&](const std::vector<TKelButton*>& buttons, const QWidget* list, const char* name) {
        SCOPED_TRACE(name);
        const QRect pane = global(list);
        std::vector<int> shown;
        bool hidden = false;
        for (int i = 0; i < int(buttons.size()); ++i) {
            const QRect r = seen(buttons[i]);
            if (r.isEmpty()) {
                hidden = true;
                continue;
            }
            EXPECT_EQ(r.size(), QSize(28, 28)) << "button " << i << " cut or squashed";
            EXPECT_GE(r.top(), pane.top()) << "button " << i;
            EXPECT_LE(r.bottom(), pane.bottom()) << "button " << i << " beside another list";
            for (int j : shown)
                EXPECT_FALSE(r.intersects(seen(buttons[j]))) << "buttons " << j << " and " << i;
            for (const QRect& band : bands())
                EXPECT_FALSE(r.intersects(band)) << "button " << i << " under a scroll band";
            shown.push_back(i);
        }
        EXPECT_FALSE(shown.empty());
        if (hidden) {
            bool beside = false;
            for (const QRect& band : bands())
                beside |= band.top() >= pane.top() && band.bottom() <= pane.bottom();
            EXPECT_TRUE(beside) << "a button out of sight and no band to bring it in";
        }
        return shown;
    };
    // Clicks the bands beside the list down to the end and up again; every
    // button must have been shown on the way, and the first again at the end.
    const auto scrollThrough = [&](const std::vector<TKelButton*>& buttons, const QWidget* list,
                                   const char* name) {
        std::set<int> all;
        for (const bool down : {true, false}) {
            for (int click = 0; click < 20; ++click) {
                for (int i : check(buttons, list, name))
                    all.insert(i);
                const QRect pane = global(list);
                TScrollButton* band = nullptr;
                for (TScrollButton* b : m.FileListSheet->findChildren<TScrollButton*>()) {
                    const QRect r = global(b);
                    if (b->isVisible() && r.top() >= pane.top() && r.bottom() <= pane.bottom() &&
                        (r.center().y() > pane.center().y()) == down)
                        band = b;
                }
                if (!band)
                    break;
                QTest::mouseClick(band, Qt::LeftButton, {}, band->rect().center());
            }
        }
        EXPECT_EQ(int(all.size()), int(buttons.size())) << name << ": not every button could be brought in";
        EXPECT_FALSE(seen(buttons.front()).isEmpty()) << name;
    };
    const auto drag = [&](int dy) { DragBar(bar, dy); };
    for (const bool least : {false, true}) {
        SCOPED_TRACE(least ? "least size" : "first size");
        if (least) {
            ASSERT_EQ(m.minimumSize(), QSize(990, 590));
            m.resize(990, 590);
            ASSERT_TRUE(QTest::qWaitFor([&] { return m.size() == QSize(990, 590); }));
        }
        QCoreApplication::processEvents();
        check(catalogue, m.CatListSG, "catalogue");
        check(sequence, m.SeqSG, "sequence");
        drag(-2000); // the catalogue at its least
        check(catalogue, m.CatListSG, "catalogue");
        check(sequence, m.SeqSG, "sequence");
        scrollThrough(catalogue, m.CatListSG, "catalogue");
        drag(4000); // the sequence at its least
        EXPECT_EQ(m.SeqSG->height(), 64);
        check(catalogue, m.CatListSG, "catalogue");
        check(sequence, m.SeqSG, "sequence");
        scrollThrough(sequence, m.SeqSG, "sequence");
        drag(-100);
        check(catalogue, m.CatListSG, "catalogue");
        check(sequence, m.SeqSG, "sequence");
    }
}

// The bar between the catalogue and the sequence takes its face from the
// theme (the panels' colour) instead of staying white under the dark one.
TEST_F(MainWindowTest, TheCatalogueBarTakesItsFaceFromTheTheme) {
    TestMain& m = Shown();
    ASSERT_TRUE(ShowCataloguePage(m));
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI, m.DarkThemeMI}) {
        SCOPED_TRACE(theme->text().toStdString());
        theme->trigger();
        SThemeColorSet set{};
        ASSERT_EQ(GetThemeColorSet(set), 0);
        const QImage face = m.CatListSplitter->grab().toImage();
        // Inside the one-pixel edge, left of the grip's dots.
        EXPECT_EQ(face.pixelColor(3, face.height() / 2).name(), TColorToQColor(set.PanelColor).name());
    }
}

TEST_F(MainWindowTest, DestroysCleanlyAfterItsFirstConnectionAttemptRan) {
    TestMain& m = Shown();
    m.FirstActivateTimerTimer(); // no address: the connection dialog is shown (and cancelled)
    EXPECT_FALSE(m.FirstActivateTimer->isActive());
    ASSERT_GE(prompts.Count(), 1);
    EXPECT_EQ(prompts.Last().kind, Torvel::PromptKind::Dialog);
    EXPECT_EQ(prompts.Last().dialog, static_cast<QDialog*>(m.FConnectForm));
    main.reset();
    SUCCEED();
}
