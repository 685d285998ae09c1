// Every window and dialog of the program in the dark and the light theme (the
// status bar with an instrument error's message and the help window with its
// page's text and links included), at its default and its minimum size: no
// caption, label, button, group title or choice text wider than its room,
// none below 3:1 against its face (the help page's below 4.5:1; the value
// labels' own cells are held to their panels by the look test). The dialogs
// come through the program's own actions and forms, the window connected to
// the simulated generator. A disabled toolbar command's caption is greyed as
// its menu item is; the corner between the window's scroll bars is painted
// as the bars.
#include "SimMainFixture.h"
#include "ThemeWalk.h"
#include "ScopedSeam.h"

#include "Contrast.h"
#include "ExtensionButton.h"
#include "ScrollBarLook.h"
#include "TextFit.h"
#include "buttons/ScrollButton.h"
#include "controls/KelComponentBase.h"
#include "controls/KelGroupBox.h"
#include "help/HelpWindow.h"
#include "list/ListTestSegments.h"
#include "main/CatLoadPrgsForm.h"
#include "main/ListEditorForm.h"
#include "packet/PacketModel.h"
#include "packet/Packetparams.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"
#include "profiles/ProfCommentForm.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// Findings that wait for a decision, each with its reason; any other
// finding fails the walk.
const themewalk::OpenFinding kOpen[] = {
    // The one-stroke caption "I" of the I offsets: its one-pixel stem is
    // anti-aliased, so no pixel reaches the caption colour that "Q" beside
    // it, in the same colour, shows at well over 3:1.
    {"TKelGroupBox > TKelNumEdit\"KelNumEdit\" > QLabel", "I", "contrast"},
};

// The connection dialog at its least height (280 px, as designed) squeezes
// the favourites list until its rows are hidden under its header. Whether
// the least height grows or the favourites fold away at that height is to
// be decided.
const themewalk::OpenFinding kConnectAtLeastHeight[] = {
    {"TFormConnect > TKelShader > TFrameAddress", "", ""},
};

// The package's own controls as the walk knows them, and the two captions
// that the package shortens when they do not fit (a control's, a group's):
// measured whole, since the program's texts must show whole.
p9ktest::TextFitOptions ProgramTexts() {
    p9ktest::TextFitOptions options = themewalk::PackageTexts();
    const auto package = options.adjust;
    options.adjust = [package](const QWidget* w, std::vector<p9ktest::PlacedText>& texts) {
        package(w, texts);
        if (auto* owner = qobject_cast<const TKelComponentBase*>(w->parentWidget());
            owner && owner->GetCaptionLabel() == w)
            for (p9ktest::PlacedText& t : texts)
                t.text = owner->GetCaption();
        if (auto* g = qobject_cast<const TKelGroupBox*>(w); g && !g->GetCaption().trimmed().isEmpty()) {
            // The title painted on the frame, between the rounded corners.
            p9ktest::PlacedText t;
            t.text = g->GetCaption();
            t.font = g->font();
            t.room = g->CaptionRoom();
            t.area = g->CaptionRect();
            t.wordWrap = g->WrapText();
            texts.push_back(t);
        }
    };
    return options;
}

// The controls of a side container that its scrolling leaves partly out of
// sight (or under a scroll button) at the moment: walked where whole.
bool PartlyScrolledAway(const QWidget* w) {
    auto* c = qobject_cast<const TKelControlContainer*>(w->parentWidget());
    if (!c || !qobject_cast<const TKelComponentBase*>(w))
        return false;
    int top = c->Header()->height();
    int bottom = c->height();
    if (c->UpButton()->isVisible())
        top = c->UpButton()->geometry().bottom() + 1;
    if (c->DownButton()->isVisible())
        bottom = c->DownButton()->y();
    return w->y() < top || w->geometry().bottom() >= bottom;
}

// Walks a shown window once; the program's open findings and those of this
// one place of this window are left out.
void WalkShown(QWidget* window, const std::string& where, std::span<const themewalk::OpenFinding> here = {}) {
    SCOPED_TRACE(where);
    QApplication::processEvents();
    p9ktest::TextFitOptions options = ProgramTexts();
    options.skip = PartlyScrolledAway;
    const std::vector<p9ktest::TextFitFault> found = p9ktest::CheckTextFit(window, options);
    std::vector<themewalk::OpenFinding> open(std::begin(kOpen), std::end(kOpen));
    open.insert(open.end(), here.begin(), here.end());
    const auto faults = themewalk::NewFaults(found, open);
    EXPECT_TRUE(faults.empty()) << p9ktest::Describe(faults);
}

// A side container walked at each place its scroll buttons take it to.
void WalkContainer(TKelControlContainer* c, QWidget* window, const std::string& where) {
    WalkShown(window, where);
    for (int step = 1; c->DownButton()->isVisible(); ++step) {
        ASSERT_LT(step, 20) << where;
        QTest::mouseClick(c->DownButton(), Qt::LeftButton, {}, c->DownButton()->rect().center());
        WalkShown(window, where + ", scrolled " + std::to_string(step));
    }
    while (c->UpButton()->isVisible())
        QTest::mouseClick(c->UpButton(), Qt::LeftButton, {}, c->UpButton()->rect().center());
}

// The smallest size the operator can give a window (none for a window
// without one).
QSize MinimumSize(const QWidget* window) {
    return window->minimumSize().isEmpty() ? window->minimumSizeHint() : window->minimumSize();
}

// A dialog as its prompt gets it: shown at the size it opens with, walked,
// then walked at its minimum size, and cancelled.
Torvel::PromptReply WalkDialog(const Torvel::PromptRequest& r, const std::string& where,
                               std::span<const themewalk::OpenFinding> atMinimum) {
    QDialog* d = r.dialog;
    EXPECT_NE(d, nullptr) << where;
    if (!d)
        return {};
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    WalkShown(d, where + ", default size");
    const QSize opened = d->size();
    const QSize min = MinimumSize(d);
    if (min.isValid() && !min.isEmpty() && min != opened) {
        d->resize(min);
        WalkShown(d, where + ", minimum size", atMinimum);
        d->resize(opened);
    }
    d->reject();
    return {};
}

// The help window's page, its text and its links, reads at 4.5:1 at least
// on the page, as painted: each fragment measured on its first line.
void CheckHelpPage(THelpWindow* help, const std::string& where) {
    SCOPED_TRACE(where);
    THelpBrowser* browser = help->Browser();
    QApplication::processEvents();
    const QImage page = browser->viewport()->grab().toImage();
    int links = 0, texts = 0;
    QTextDocument* doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text().trimmed().isEmpty())
                continue;
            QTextCursor from(doc), to(doc);
            from.setPosition(fragment.position());
            to.setPosition(fragment.position());
            to.movePosition(QTextCursor::EndOfLine);
            to.setPosition(std::min(to.position(), fragment.position() + fragment.length()));
            // The place in the page's pixels (twice its size at scale 2);
            // a fragment scrolled out of the page is not painted.
            const QRect area = browser->cursorRect(from).united(browser->cursorRect(to));
            const qreal scale = page.devicePixelRatio();
            const QRect pixels = QRect(QPoint(qRound(area.x() * scale), qRound(area.y() * scale)),
                                       QSize(qRound(area.width() * scale), qRound(area.height() * scale))) &
                                 page.rect();
            if (pixels.height() < area.height() * scale)
                continue;
            EXPECT_GE(p9ktest::TextContrast(page, pixels), 4.5) << fragment.text().toStdString();
            ++(fragment.charFormat().isAnchor() ? links : texts);
        }
    EXPECT_GT(links, 0);
    EXPECT_GT(texts, 0);
}

// Of the area's pixels, the one that stands out most from its commonest
// colour: the ink of the text on the face.
QRgb Ink(const QImage& image, const QRect& area) {
    const std::vector<QRgb> pixels = p9ktest::OpaquePixels(image, area);
    const double face = p9ktest::Luminance(p9ktest::CommonestColour(pixels));
    QRgb ink = p9ktest::CommonestColour(pixels);
    double best = 1.0;
    for (const QRgb p : pixels)
        if (const double c = p9ktest::ContrastOfLuminances(p9ktest::Luminance(p), face); c > best) {
            best = c;
            ink = p;
        }
    return ink;
}

std::string Name(QRgb c) {
    return QColor(c).name().toStdString();
}

// A text as painted: its ink and its face.
struct PaintedText {
    QRgb ink = 0;
    QRgb face = 0;
};

// The image's area given in the widget's own coordinates.
QRect Pixels(const QImage& image, const QRect& area) {
    const qreal r = image.devicePixelRatio();
    return QRect(QPoint(qRound(area.x() * r), qRound(area.y() * r)),
                 QSize(qRound(area.width() * r), qRound(area.height() * r))) &
           image.rect();
}

// A toolbar command's caption, beside its picture, on the toolbar.
PaintedText ToolbarCaption(TestMain& m, QAction* a) {
    const QRect button = m.DeviceActionsTB->widgetForAction(a)->geometry();
    const int picture = m.DeviceActionsTB->iconSize().width() + 6;
    const QImage image = m.DeviceActionsTB->grab(button.adjusted(picture, 0, 0, 0))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return {Ink(image, image.rect()), p9ktest::FaceColour(image, image.rect())};
}

// The texts of the menu's items as the menu, open, shows them, beside the
// picture column.
std::vector<PaintedText> MenuItemTexts(QMenu* menu, const std::vector<QAction*>& items) {
    menu->popup(QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    QApplication::processEvents();
    const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<PaintedText> texts;
    for (QAction* a : items) {
        const QRect area = Pixels(image, menu->actionGeometry(a).adjusted(32, 0, 0, 0));
        texts.push_back({Ink(image, area), p9ktest::FaceColour(image, area)});
    }
    menu->hide();
    return texts;
}

// At most `most` apart in each channel.
bool Near(QRgb a, QRgb b, int most) {
    return std::abs(qRed(a) - qRed(b)) <= most && std::abs(qGreen(a) - qGreen(b)) <= most &&
           std::abs(qBlue(a) - qBlue(b)) <= most;
}

class MainTextWalkTest : public SimMainTest {
protected:
    // Runs the action; its dialog comes to the walk.
    void WalkThrough(const std::function<void()>& open, const std::string& where,
                     std::span<const themewalk::OpenFinding> atMinimum = {}) {
        const int before = prompts.Count();
        prompts.ReplyWith(
            [where, atMinimum](const Torvel::PromptRequest& r) { return WalkDialog(r, where, atMinimum); });
        open();
        EXPECT_EQ(prompts.Count(), before + 1) << where << ": no dialog came";
        prompts.Clear();
    }
};

} // namespace

TEST_F(MainTextWalkTest, EveryWindowAndDialogFitsAndReadsInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const p9ktest::ScopedValue noScrollPause(TScrollButton::StepDelayMs, 0);
    // The list page seen once, then a list far above the instrument's
    // maximum loaded: the point count shows a longer text than at first.
    m.PageControl->setCurrentWidget(m.PointListSheet);
    QApplication::processEvents();
    m.FListSegments = {ListSeg(501, 1e9, 2e9, 0, 0), ListSeg(50000, 2e9, 3e9, -10, 10)};
    m.RefillListView();
    m.UpdateListPointsLabel();
    // An error entry has switched the output off: its message is in the
    // status bar.
    m.EnableRFAction->trigger();
    sim->PushErrors({-32740});
    m.Timer1Timer();
    ASSERT_FALSE(m.FRFOn);
    // The help window of the main window, open beside it.
    QPointer<THelpWindow> help = HelpByF1(m);
    ASSERT_NE(help, nullptr);
    const QSize opened = m.size();
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
        const std::string name = theme == m.DarkThemeMI ? "dark" : "light";
        theme->trigger();
        ASSERT_NE(help, nullptr);
        WalkShown(help, name + ", help window");
        CheckHelpPage(help, name + ", help window");
        for (const QSize size : {opened, MinimumSize(&m)}) {
            m.resize(size);
            const std::string at = name + (size == opened ? ", default size" : ", minimum size");
            TKelControlPanel* ps = m.ControlPS;
            for (int i = 0; i < ps->GetContainersCount(); ++i) {
                if (!ps->GetContainer(i)->isVisibleTo(ps))
                    continue;
                ps->SetItemIndex(i);
                WalkContainer(ps->GetContainer(i), &m,
                              at + ", side container " + ps->GetContainer(i)->GetCaption().toStdString());
            }
            for (int page = 0; page < m.PageControl->count(); ++page) {
                if (!m.PageControl->isTabVisible(page))
                    continue;
                m.PageControl->setCurrentIndex(page);
                WalkShown(&m, at + ", page " + m.PageControl->tabText(page).toStdString());
            }
        }
        m.resize(opened);
        m.PageControl->setCurrentIndex(0);
        WalkThrough([&] { m.ShowConnectForm(); }, name + ", connection dialog", kConnectAtLeastHeight);
        WalkThrough([&] { m.SettingsAction->trigger(); }, name + ", settings");
        WalkThrough([&] { m.AboutAction->trigger(); }, name + ", about");
        WalkThrough([&] { m.AddProfileAction->trigger(); }, name + ", profile comment");
        WalkThrough([&] { m.AddLineAction->trigger(); }, name + ", list segment");
        WalkThrough([&] { m.PassSuperuserAction->trigger(); }, name + ", password query");
        WalkThrough(
            [&] {
                QString password;
                m.FChangePassForm->Execute(password);
            },
            name + ", password change");
        WalkThrough(
            [&] {
                std::vector<SPulse> pulses = {KestPacket::DefaultPacketPulse(),
                                              KestPacket::DefaultPacketPulse()};
                double period = 1e-3;
                bool accepted = false;
                m.ThePacketParamsForm()->Execute(pulses, period, 2e-8, accepted);
            },
            name + ", packet editor");
        // The upload progress is shown over the window, not run modally.
        m.FCatLoadForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m.FCatLoadForm));
        WalkShown(m.FCatLoadForm, name + ", catalogue upload");
        m.FCatLoadForm->hide();
    }
}

// With an instrument and without one, in both themes, each disabled toolbar
// command's caption is painted in the colour the menu's disabled items are
// (the theme's own grey), reads on the toolbar at 3:1 and stands apart from
// the enabled commands' captions; the enabled ones are painted as the menu's
// enabled items. Before, only the small picture greyed and the caption
// stayed as an enabled one's.
TEST_F(MainTextWalkTest, DisabledToolbarCommandsAreGreyedAsInTheMenu) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QMenu* control = nullptr;
    for (QObject* o : m.ConnectAction->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            control = menu;
    ASSERT_NE(control, nullptr);
    const std::vector<QAction*> items = {m.ConnectAction, m.DisconnectAction, m.EnableRFAction};
    for (const bool connected : {true, false}) {
        if (!connected) {
            m.DisconnectAction->trigger();
            ASSERT_FALSE(m.FConnected);
        }
        for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
            SCOPED_TRACE(std::string(theme == m.DarkThemeMI ? "dark" : "light") +
                         (connected ? ", connected" : ", not connected"));
            theme->trigger();
            QApplication::processEvents();
            // The menu's own enabled and disabled text: with an instrument
            // connecting is greyed, without one disconnecting.
            std::optional<QRgb> menuInk[2];
            const std::vector<PaintedText> inMenu = MenuItemTexts(control, items);
            for (std::size_t i = 0; i < items.size(); ++i)
                menuInk[items[i]->isEnabled()] = inMenu[i].ink;
            ASSERT_TRUE(menuInk[false] && menuInk[true]);
            std::vector<PaintedText> enabled;
            std::vector<std::pair<QAction*, PaintedText>> disabled;
            for (QAction* button : {m.ToolbarConnectAction, m.ToolbarDisconnectAction,
                                    m.ToolbarEnableRFAction, m.ToolbarHandModeStepAction}) {
                SCOPED_TRACE(button->text().toStdString());
                const PaintedText caption = ToolbarCaption(m, button);
                const QRgb expected = *menuInk[button->isEnabled()];
                EXPECT_TRUE(Near(caption.ink, expected, 24))
                    << (button->isEnabled() ? "enabled" : "disabled") << " caption " << Name(caption.ink)
                    << ", the menu's " << Name(expected);
                if (button->isEnabled())
                    enabled.push_back(caption);
                else
                    disabled.emplace_back(button, caption);
            }
            ASSERT_FALSE(enabled.empty());
            ASSERT_FALSE(disabled.empty());
            for (const auto& [button, caption] : disabled) {
                SCOPED_TRACE(button->text().toStdString());
                EXPECT_GE(p9ktest::Contrast(caption.ink, caption.face), 3.0)
                    << Name(caption.ink) << " on " << Name(caption.face);
                for (const PaintedText& other : enabled)
                    EXPECT_GE(p9ktest::Contrast(caption.ink, other.ink), 1.5)
                        << "disabled " << Name(caption.ink) << ", enabled " << Name(other.ink);
            }
        }
    }
}

// The window on a screen too small for it (as at twice the scale), both its
// scroll bars shown: the square between them is painted as their groove, in
// both themes; the platform's light window face showed there.
TEST_F(MainTextWalkTest, ScrollBarCornerIsPaintedAsTheBars) {
    TestMain& m = Connected();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.setMinimumSize(0, 0);
    m.resize(640, 420);
    QScrollBar* across = m.PanelScroll->horizontalScrollBar();
    QScrollBar* down = m.PanelScroll->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return across->isVisible() && down->isVisible(); }));
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
        SCOPED_TRACE(theme == m.DarkThemeMI ? "dark" : "light");
        theme->trigger();
        QApplication::processEvents();
        const QRect downAt(down->mapTo(m.PanelScroll, QPoint(0, 0)), down->size());
        const QRect acrossAt(across->mapTo(m.PanelScroll, QPoint(0, 0)), across->size());
        const QRect corner(QPoint(downAt.left(), acrossAt.top()), QPoint(downAt.right(), acrossAt.bottom()));
        const QImage image = m.PanelScroll->grab(corner).toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb painted = p9ktest::FaceColour(image, image.rect());
        for (QScrollBar* bar : {across, down})
            EXPECT_EQ(Name(painted), Name(p9ktest::ScrollBarColoursOf(bar).groove | 0xFF000000u))
                << (bar == down ? "vertical" : "horizontal");
    }
}

namespace {

// The window narrowed to `size`: the bar's extension button, the one
// button of it that stands for no command, shows and reads on the bar at 3:1
// in both themes.
void ExpectOverflowButtonReads(TestMain& m, QWidget* bar, QSize size) {
    // As narrow as a window manager lets a user make it, below the least
    // size the window's layout asks for.
    m.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    m.setMinimumSize(0, 0);
    m.resize(size);
    QToolButton* overflow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (overflow = p9ktest::ShownExtensionButton(bar)) != nullptr; }));
    for (QAction* theme : {m.DarkThemeMI, m.LightThemeMI}) {
        SCOPED_TRACE(theme == m.DarkThemeMI ? "dark" : "light");
        theme->trigger();
        QApplication::processEvents();
        // As painted on the bar (a button's own picture has the platform's
        // face behind it).
        const QImage image = bar->grab(overflow->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb face = p9ktest::FaceColour(image, image.rect());
        EXPECT_GE(p9ktest::StrokeContrast(image, image.rect()), 3.0)
            << Name(Ink(image, image.rect())) << " on " << Name(face);
    }
}

} // namespace

// The window narrowed until the toolbar's commands no longer fit: the
// toolbar's "»", which opens the rest, reads on the toolbar at 3:1 in both
// themes. It was drawn in the platform's dark grey, 1.24:1 on the dark
// theme's toolbar.
TEST_F(MainTextWalkTest, ToolbarOverflowButtonReadsInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    ExpectOverflowButtonReads(m, m.DeviceActionsTB, QSize(500, 350));
}

// The window narrowed until the menus no longer fit on the menu bar: its
// "»", which opens the rest, reads on the menu bar in both themes. It was
// drawn in the platform's dark grey, about 1.2:1 on the dark theme's bar.
TEST_F(MainTextWalkTest, MenuBarOverflowButtonReadsInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    ExpectOverflowButtonReads(m, m.MainMenu, QSize(200, 300));
}
