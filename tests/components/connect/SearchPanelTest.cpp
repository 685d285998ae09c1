// The search panel of the address book: searches through the package's VISA
// binding (one at a time), the results with their states, the drawing of
// both lists, the context menus and the device commands.
#include "ConnectDialogFixture.h"
#include "FileSizeLimit.h"
#include "UrlRecorder.h"
#include "connect/DesktopShortcut.h"
#include "connect/FindThread.h"
#include "text/TextFunctions.h"

#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <thread>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace search_panel_test {
using namespace connecttest;

namespace {

std::string SocketDescriptor(const std::string& host, int port, const std::string& state,
                             const std::string& serial) {
    return FakeFindList::Descriptor("TCPIP0::" + host + "::" + std::to_string(port) + "::SOCKET",
                                    "\t" + state + "\tP9K " + serial + "\t" + host + "\t");
}

// Starts a search with F5 for network instruments, as the control
// program asks, and waits until its results are shown.
void Search(ConnectDialog& d) {
    d.dialog->SetInterface("TCP");
    QTest::keyClick(d.dialog.get(), Qt::Key_F5);
    // ActionUpdate is disabled while a search runs, so its return marks the end. A failed
    // assertion here leaves this helper alone; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 5000));
}

struct DrawnRow {
    bool bold;
    QColor pen;
};

// Reads the style from the painter's state instead of from pixels: ListDrawItem sets font and pen
// on the painter it is given and leaves them there. The list's font and a black pen are set first,
// so a row drawn without changes reports black.
DrawnRow Draw(TFrameAddress* frame, TKelListView* list, int row) {
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setFont(list->font());
    p.setPen(QColor(Qt::black));
    frame->ListDrawItem(list, list->Item(row), &p);
    return {p.font().bold(), p.pen().color()};
}

} // namespace

TEST(SearchPanel, AllInstrumentsSearchesWithoutANameElseWithTheCp1251Name) {
    ConnectDialog d;
    d.dialog->SetSearchName(QString::fromUtf8("П9К; P9K"));
    Search(d);
    ASSERT_TRUE(d.frame()->AllCheckBox->Checked());
    // Unticking the box starts the second search by itself, without F5, and the wait below is for
    // that one.
    QTest::mouseClick(d.frame()->AllCheckBox, Qt::LeftButton);
    ASSERT_FALSE(d.frame()->AllCheckBox->Checked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 20000));
    std::lock_guard<std::mutex> l(d.visa.Lock);
    ASSERT_EQ(d.visa.Expressions.size(), 2u);
    EXPECT_EQ(d.visa.Expressions[0], "");
    // The name is sent whole, with its semicolon and blank, as code page 1251 bytes. The 9 is
    // written as \x39 because a plain 9 after \xcf would be read as a further hex digit of that
    // escape.
    EXPECT_EQ(d.visa.Expressions[1], "\xcf\x39\xca; P9K");
}

TEST(SearchPanel, ResultsShowTheirStatesAndFavouritesTakeAMatchingOne) {
    ConnectDialog d;
    d.visa.Descriptors = {SocketDescriptor("10.0.0.1", 5025, "free", "001"),
                          SocketDescriptor("10.0.0.2", 5025, "free", "002"),
                          SocketDescriptor("10.0.0.3", 8888, "lab-pc", "003")};
    // The first favourite has the result's description and host, the second
    // only the host.
    d.favorites()->Item(0)->setText(1, "P9K 001");
    d.favorites()->Item(0)->setText(2, "10.0.0.1:5025");
    d.favorites()->Item(1)->setText(2, "10.0.0.2:5025");
    // The connected host is known before the search, so the results can take it into account when
    // their states are filled in.
    d.frame()->SetConnectedHost("10.0.0.1:5025");
    Search(d);
    TKelListView* found = d.frame()->FindList;
    EXPECT_EQ(d.Column(found, 1), QStringList({"P9K 001", "P9K 002", "P9K 003"}));
    // Port 5025 stays in the host column, while the instrument on port 8888 is listed by its bare
    // host.
    EXPECT_EQ(d.Column(found, 2), QStringList({"10.0.0.1:5025", "10.0.0.2:5025", "10.0.0.3"}));
    // The connected host outranks the "free" the instrument reported, a plain "free" reads as
    // available, and "lab-pc", the name of another user's machine in the state field, reads as
    // busy.
    EXPECT_EQ(d.Column(found, 5), QStringList({"Подключен", "Свободен", "Занят"}));
    EXPECT_EQ(found->ItemIndex(), 0);
    // A favourite takes a state over when description and host both match. Row 1 shares its host
    // with a free result but not its description, so its state stays empty.
    EXPECT_EQ(d.Column(d.favorites(), 5), QStringList({"Подключен", "", ""}));

    // Bold for the connected host in both lists, grey for a busy row.
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_TRUE(Draw(d.frame(), found, 0).bold);
    EXPECT_TRUE(Draw(d.frame(), d.favorites(), 0).bold);
    EXPECT_FALSE(Draw(d.frame(), found, 1).bold);
    // The free, unconnected row is drawn with the pen it was given, which shows that the grey of
    // row 2 comes from its busy state.
    EXPECT_EQ(Draw(d.frame(), found, 1).pen, QColor(Qt::black));
    EXPECT_EQ(Draw(d.frame(), found, 2).pen, grey);

    // Without a connection the thread's own state stays.
    d.frame()->SetConnectedHost(QString());
    Search(d);
    EXPECT_EQ(d.Column(found, 5), QStringList({"Свободен", "Свободен", "Занят"}));
}

TEST(SearchPanel, NewRequestsDuringASearchStopItAndShowOnlyTheLastOne) {
    ConnectDialog d;
    d.visa.Descriptors = {SocketDescriptor("10.0.0.1", 5025, "free", "001")};
    // Blocking holds the search inside the fake library until Release, so the requests below
    // arrive while it is surely still running.
    d.visa.Blocking = true;
    // Network instruments, as the control program asks: a search for no
    // interface lists nothing.
    d.dialog->SetInterface("TCP");
    QTest::keyClick(d.dialog.get(), Qt::Key_F5);
    ASSERT_TRUE(d.visa.WaitEntered(1));
    // Counted once the first search is inside the library, so the comparisons below see the later
    // requests alone.
    const int started = d.frame()->SearchCount();
    // F5 waits while the search controls are disabled; reopening the search
    // panel asks for a search even then, twice here.
    QTest::keyClick(d.dialog.get(), Qt::Key_F5);
    EXPECT_EQ(d.frame()->SearchCount(), started);
    // The panel is open at first, so the four clicks close, open, close and open it. Closing asks
    // for nothing, hence two more requests and not four.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(d.frame()->KelButtonFind, Qt::LeftButton);
    EXPECT_EQ(d.frame()->SearchCount(), started + 2);
    {
        std::lock_guard<std::mutex> l(d.visa.Lock);
        d.visa.Blocking = false;
        d.visa.Descriptors = {SocketDescriptor("10.0.0.9", 5025, "free", "009")};
    }
    d.visa.Release();
    // Both conditions are needed: enabled controls alone would not show that the row of the last
    // request has arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return d.frame()->ActionUpdate->isEnabled() && d.frame()->FindList->ItemCount() == 1; }, 20000))
        << d.frame()->FindList->ItemCount() << " rows";
    EXPECT_EQ(d.Column(d.frame()->FindList, 2), QStringList({"10.0.0.9:5025"}));
    std::lock_guard<std::mutex> l(d.visa.Lock);
    // At no moment were two searches inside the library together. Of the three requests, F5 and
    // two reopenings, two got there: the one stopped and the last. The middle one was replaced
    // before it could start.
    EXPECT_EQ(d.visa.MaxRunning, 1);
    EXPECT_EQ(d.visa.Entered, 2);
    // The stopped search's session was closed from outside, its find list by itself.
    EXPECT_GE(std::count(d.visa.Closes.begin(), d.visa.Closes.end(), FakeFindList::kRM), 2);
    EXPECT_EQ(std::count(d.visa.Closes.begin(), d.visa.Closes.end(), FakeFindList::kList), 2);
}

TEST(SearchPanel, ClosingTheDialogDuringASearchReturnsWhenItEnds) {
    auto d = std::make_unique<ConnectDialog>();
    d->visa.Descriptors = {SocketDescriptor("10.0.0.1", 5025, "free", "001")};
    d->visa.Blocking = true;
    QTest::keyClick(d->dialog.get(), Qt::Key_F5);
    ASSERT_TRUE(d->visa.WaitEntered(1));
    // Only the dialog is destroyed below; the fixture object around it lives on, so this reference
    // stays good for the helper thread and for the checks at the end.
    FakeFindList& visa = d->visa;
    // The release has to come from another thread, because destroying the dialog blocks this one
    // until the search has ended.
    std::thread release([&visa] {
        // The dialog's end closes the search's session first.
        if (visa.WaitClosed(FakeFindList::kRM, 10000))
            visa.Release();
    });
    d->dialog.reset();
    release.join();
    std::lock_guard<std::mutex> l(visa.Lock);
    // No search outlives the dialog, and the interrupted one still closed its find list, exactly
    // once.
    EXPECT_EQ(visa.Running, 0);
    EXPECT_EQ(std::count(visa.Closes.begin(), visa.Closes.end(), FakeFindList::kList), 1);
}

TEST(SearchPanel, ASearchCutShortClosesItsResourceManagerOnce) {
    // The library counts the opens of its one resource manager and the close
    // that leaves none ends every search in the process: a second close would
    // use up another caller's open. The search cut short finds nothing, as one
    // the library has ended does.
    const struct {
        const char* what;
        bool closeDialog;
    } cases[] = {
        {"a new request during the search", false},
        {"the dialog closed during the search", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = std::make_unique<ConnectDialog>();
        // The fake belongs to the fixture and not to the dialog, so its records can still be read
        // after the dialog is gone. A fresh fixture for each case starts the counts at zero.
        FakeFindList& visa = d->visa;
        visa.Blocking = true;
        d->dialog->SetInterface("TCP");
        QTest::keyClick(d->dialog.get(), Qt::Key_F5);
        ASSERT_TRUE(visa.WaitEntered(1));
        std::thread release([&visa] {
            // The search goes on until its session was closed from outside.
            if (visa.WaitClosed(FakeFindList::kRM, 10000)) {
                {
                    // Blocking goes off before the release, otherwise the new search of the first
                    // case would be held in the library as well.
                    std::lock_guard<std::mutex> l(visa.Lock);
                    visa.Blocking = false;
                }
                visa.Release();
            }
        });
        if (c.closeDialog) {
            d->dialog.reset();
        } else {
            // Closing and reopening the search panel asks for a new search.
            QTest::mouseClick(d->frame()->KelButtonFind, Qt::LeftButton);
            QTest::mouseClick(d->frame()->KelButtonFind, Qt::LeftButton);
            // EXPECT and not ASSERT: returning from here would destroy the release thread before
            // it is joined, and that ends the whole program.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // Entered changes on the search thread, so it is read under the lock. The lock
                    // is taken anew on each poll and let go between polls, which leaves the search
                    // free to go on.
                    std::lock_guard<std::mutex> l(visa.Lock);
                    return visa.Entered == 2 && d->frame()->ActionUpdate->isEnabled();
                },
                10000));
            d->dialog.reset();
        }
        release.join();
        std::lock_guard<std::mutex> l(visa.Lock);
        // The dialog closed at once leaves a single search, a new request leaves two. Equal
        // numbers of opens and closes then mean that neither the stopping side nor the search
        // closed a session a second time or left one open.
        EXPECT_EQ(visa.Opens, c.closeDialog ? 1 : 2);
        EXPECT_EQ(std::count(visa.Closes.begin(), visa.Closes.end(), FakeFindList::kRM), visa.Opens);
    }
}

TEST(SearchPanel, ClosingThePanelStartsNoSearchOpeningStartsOne) {
    ConnectDialog d;
    Search(d);
    const int before = d.frame()->SearchCount();
    // This click closes the panel, which is open from the start; the next one opens it again.
    QTest::mouseClick(d.frame()->KelButtonFind, Qt::LeftButton);
    EXPECT_EQ(d.frame()->SearchCount(), before);
    QTest::mouseClick(d.frame()->KelButtonFind, Qt::LeftButton);
    EXPECT_EQ(d.frame()->SearchCount(), before + 1);
    // The search made by the helper was the first to enter, so waiting for the second proves that
    // the counted request really reaches the library.
    ASSERT_TRUE(d.visa.WaitEntered(2));
}

TEST(SearchPanel, RightClickOffersDisconnectOnTheConnectedRowAndConnectElsewhere) {
    ConnectDialog d;
    d.visa.Descriptors = {SocketDescriptor("10.0.0.1", 5025, "free", "001"),
                          SocketDescriptor("10.0.0.2", 5025, "free", "002")};
    d.frame()->SetConnectedHost("10.0.0.2:5025");
    Search(d);
    int connects = 0, disconnects = 0;
    d.frame()->OnConnectRequest = [&](QObject*) { ++connects; };
    d.frame()->OnDisconnectRequest = [&](QObject*) { ++disconnects; };
    // The first two cases use the same menu item, one after the other, so the second also proves
    // that caption and Return shortcut come back after the item has served for disconnecting.
    const struct {
        TKelListView* list;
        int row;
        QAction* item;
        TKelPopupMenu* menu;
        const char* caption;
        bool shortcut;
    } cases[] = {
        {d.frame()->FindList, 1, d.frame()->ItemMenuConnect2, d.frame()->MenuFind, "Отключиться", false},
        {d.frame()->FindList, 0, d.frame()->ItemMenuConnect2, d.frame()->MenuFind, "Подключиться", true},
        {d.favorites(), 1, d.frame()->ItemMenuConnect, d.frame()->MenuFavorite, "Подключиться", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ConnectDialog::ClickRow(c.list, c.row, Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.menu->isVisible(); }, 20000));
        // The right click selects the row as well, so the menu's commands act on the row under the
        // pointer.
        EXPECT_EQ(c.list->ItemIndex(), c.row);
        EXPECT_EQ(c.item->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.item->shortcut(), c.shortcut ? QKeySequence(Qt::Key_Return) : QKeySequence());
        // The click goes to the item's place in the open menu, so the command runs the way a user
        // triggers it and not by a direct call.
        QTest::mouseClick(c.menu, Qt::LeftButton, {}, c.menu->actionGeometry(c.item).center());
        // The menu must be gone before the next case, or the wait for its opening would succeed on
        // the old one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.menu->isVisible(); }, 20000));
    }
    // One case clicked the connected row and two clicked others, so each handler ran just for its
    // own caption.
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(connects, 2);
}

TEST(SearchPanel, RightClickShowsTheShortcutItemOnlyOnAMatchingRowOrLocalhost) {
    ConnectDialog d;
    // The literal is split after \xCF because the 9 would otherwise count as a hex digit of the
    // escape.
    d.visa.Descriptors = {
        SocketDescriptor("10.0.0.1", 5025, "free", "001"),
        // The instrument's own texts come in code page 1251: type "П9К".
        FakeFindList::Descriptor("TCPIP0::10.0.0.3::5025::SOCKET", "\tfree\t\xCF"
                                                                   "9\xCA 003\t10.0.0.3\t"),
        FakeFindList::Descriptor("TCPIP0::localhost::8888::SOCKET", "\tfree\tX1 004\tlocalhost\t"),
    };
    Search(d);
    // The type is the part of the description before the serial: "P9K 001" gives "P9K".
    ASSERT_EQ(d.Column(d.frame()->FindList, 3), (QStringList{"P9K", "П9К", "X1"}));
    ASSERT_EQ(d.Column(d.frame()->FindList, 2), (QStringList{"10.0.0.1:5025", "10.0.0.3:5025", "localhost"}));
    // The search name is split at semicolons and a part may match just a piece of the type: "P9K"
    // fits "P9K-20". "X; P9K-40" yields "X" and " P9K-40", whose leading blank spoils the match,
    // while "X;P9K-40" fits the second favourite.
    const struct {
        const char* scheme;
        const char* searchName;
        bool favourites;
        int row;
        bool shown;
    } cases[] = {
        {"kest", "P9K", false, 0, true},
        {"kest", "P9K", false, 1, false},
        {"kest", "P9K", false, 2, true}, // localhost, whatever its type
        {"kest", "P9K", true, 0, true},  // "P9K-20"
        {"kest", "P9K", true, 2, false}, // no type
        // The parts are used as they are: " P9K" with its blank matches no "P9K".
        {"kest", "П9К; P9K", false, 0, false},
        {"kest", "П9К; P9K", false, 1, true},
        {"kest", "П9К; P9K", true, 1, false},
        {"kest", "X; P9K-40", true, 1, false},
        {"kest", "X;P9K-40", true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.searchName) + (c.favourites ? " favourite " : " found ") +
                     std::to_string(c.row));
        // Scheme and name are set before the click, so they are in place when the menu opens.
        d.frame()->SchemeName = QString::fromUtf8(c.scheme);
        d.frame()->SetSearchName(QString::fromUtf8(c.searchName));
        TKelListView* list = c.favourites ? d.favorites() : d.frame()->FindList;
        TKelPopupMenu* menu = c.favourites ? d.frame()->MenuFavorite : d.frame()->MenuFind;
        QAction* item =
            c.favourites ? d.frame()->ItemMenuDesktopShortcut : d.frame()->ItemMenuDesktopShortcut1;
        ConnectDialog::ClickRow(list, c.row, Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
        EXPECT_EQ(item->isVisible(), c.shown);
        // Qt gives a hidden action an empty rectangle, so this checks that the item takes no room
        // in the menu either.
        EXPECT_EQ(menu->actionGeometry(item).isEmpty(), !c.shown);
        // Left open, the menu would let the next case's wait pass before its own click had taken
        // effect.
        menu->hide();
    }
}

TEST(SearchPanel, WithoutASchemeTheShortcutItemStaysHidden) {
    ConnectDialog d;
    // The name fits the first favourite and the result found below, so the missing scheme is the
    // one thing left that can hide the item.
    d.frame()->SetSearchName(QStringLiteral("P9K"));
    for (bool favourites : {true, false}) {
        // The favourites have rows from the start; the result list needs a search before it has a
        // row to click.
        if (!favourites) {
            d.visa.Descriptors = {SocketDescriptor("10.0.0.1", 5025, "free", "001")};
            Search(d);
        }
        TKelListView* list = favourites ? d.favorites() : d.frame()->FindList;
        TKelPopupMenu* menu = favourites ? d.frame()->MenuFavorite : d.frame()->MenuFind;
        ConnectDialog::ClickRow(list, 0, Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
        EXPECT_FALSE((favourites ? d.frame()->ItemMenuDesktopShortcut : d.frame()->ItemMenuDesktopShortcut1)
                         ->isVisible());
        menu->hide();
    }
}

TEST(SearchPanel, TheMenuKeyOpensTheMenuBelowTheSelectedRow) {
    ConnectDialog d;
    ConnectDialog::ClickRow(d.favorites(), 1);
    QTest::keyClick(d.favorites(), Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->MenuFavorite->isVisible(); }, 20000));
    // Row 1 ends two row heights below the header. With a header of 20 and rows of 18 pixels the
    // menu opens at y = 20 + 36 = 56 in the list, converted to screen coordinates because a
    // popup's position is given in those.
    const int rowHeight = d.favorites()->visualItemRect(d.favorites()->Item(0)).height();
    const QPoint expected =
        d.favorites()->mapToGlobal(QPoint(0, d.favorites()->header()->height() + rowHeight * 2));
    EXPECT_EQ(d.frame()->MenuFavorite->pos(), expected);
    d.frame()->MenuFavorite->hide();
}

TEST(SearchPanel, CopyAddressPutsTheHostOnTheClipboard) {
    ConnectDialog d;
    ConnectDialog::ClickRow(d.favorites(), 2, Qt::RightButton);
    TKelPopupMenu* menu = d.frame()->MenuFavorite;
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(d.frame()->ItemMenuAddress).center());
    // QTest delivers the click before it returns, so the clipboard can be read without waiting.
    EXPECT_EQ(QApplication::clipboard()->text(), "gen.lab");
}

TEST(SearchPanel, TheWebInterfaceOpensOnlyAnHttpAddressOfTheHostAlone) {
    // A port or instance name behind the host's colon is dropped, and brackets protect the colons
    // of an IPv6 address. A slash, an at sign, a hash or a blank would make the URL mean something
    // other than the host, so such text gives no address, nor does an empty host or an unclosed
    // bracket.
    const struct {
        const char* host;
        const char* url; // empty: nothing opens
    } cases[] = {
        {"10.0.0.7:5025", "http://10.0.0.7"},
        {"10.0.0.7:inst0", "http://10.0.0.7"},
        {"10.0.0.7", "http://10.0.0.7"},
        {"gen.lab", "http://gen.lab"},
        {"[fe80::1]:5025", "http://[fe80::1]"},
        {"evil.example/path:5025", ""},
        {"user@evil.example", ""},
        {"host#frag", ""},
        {"a b", ""},
        {"", ""},
        {":5025", ""},
        {"[fe80::1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const QUrl url = TFrameAddress::WebAddress(QString::fromUtf8(c.host));
        // An invalid URL counts as empty text here, so the rows with an empty url demand an
        // invalid one.
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromUtf8(c.url));
    }

    // The menu item hands the address to the desktop's URL handler.
    UrlRecorder browser(QStringLiteral("http"));
    ConnectDialog d;
    d.favorites()->Item(0)->setText(2, "10.0.0.7:5025");
    d.favorites()->Item(1)->setText(2, "evil.example/x");
    for (int row : {0, 1}) {
        ConnectDialog::ClickRow(d.favorites(), row, Qt::RightButton);
        TKelPopupMenu* menu = d.frame()->MenuFavorite;
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(d.frame()->ItemMenuWEB).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 20000));
    }
    // Two rows were clicked but one URL arrived: the host with a path opened nothing.
    ASSERT_EQ(browser.Urls.size(), 1u);
    EXPECT_EQ(browser.Urls[0], QUrl("http://10.0.0.7"));
}

TEST(SearchPanel, DesktopShortcutQuotesItsArgumentsAndValidates) {
    // Plain text stays bare; a blank or special character puts the argument in double quotes, with
    // a backslash before $, ", ` and \. A percent sign is doubled because a single one starts a
    // field code in an Exec line, and an empty argument needs its quotes to remain an argument at
    // all.
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"/10.0.0.7:5025", "/10.0.0.7:5025"},
        {"a b", "\"a b\""},
        {"$(rm -rf ~)", "\"\\$(rm -rf ~)\""},
        {"q\"`\\", "\"q\\\"\\`\\\\\""},
        {"100%", "100%%"},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted))
            << c.argument;

    p9ktest::TempFolder desktop;
    const QString path = WriteDesktopShortcut(QString::fromStdString(desktop.Path()), "P9K 001/A",
                                              "kest scheme", "10.0.0.1:5025; $(reboot)");
    ASSERT_FALSE(path.isEmpty());
    // The slash in the description would start a subfolder, so it becomes an underscore in the
    // file name.
    EXPECT_TRUE(path.endsWith("/P9K 001_A.desktop")) << path.toStdString();
    QProcess validate;
    validate.start("desktop-file-validate", {path});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    const std::string text = p9ktest::ReadFile(path.toStdString());
    // The text is escaped twice: quoting the argument turns $ into \$, and writing it as a value
    // of the entry doubles that backslash, so the file holds \\$.
    EXPECT_NE(text.find(" \"kest scheme\" \"/10.0.0.1:5025; \\\\$(reboot)\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=application-x-executable\n"), std::string::npos) << text;

    // A description over several lines names the file on one line.
    const QString multi = WriteDesktopShortcut(QString::fromStdString(desktop.Path()), "P9K\n001/A\r\tB",
                                               "kest scheme", "10.0.0.2");
    ASSERT_FALSE(multi.isEmpty());
    // Line break, carriage return and tab each become one blank, which is why two blanks stand
    // before the B.
    EXPECT_TRUE(multi.endsWith("/P9K 001_A  B.desktop")) << multi.toStdString();
    const std::string entry = p9ktest::ReadFile(multi.toStdString());
    // The displayed name keeps the full description: the control characters are written as the
    // escapes \n, \r and \t, and the slash stays.
    EXPECT_NE(entry.find("\nName=P9K\\n001/A\\r\\tB\n"), std::string::npos) << entry;
    validate.start("desktop-file-validate", {multi});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
}

namespace {

// A home of the test's own, so the desktop folder is one it made; the
// variables are put back as they were.
class OwnHome {
public:
    // Saves the old values before overwriting them, in the order of kVars. The flag keeps a
    // variable that was unset apart from one that was empty. The configuration folder moves along
    // with the home because a file in it can name another desktop folder.
    explicit OwnHome(const std::string& home) {
        for (const char* name : kVars)
            FOld.emplace_back(qEnvironmentVariableIsSet(name), qgetenv(name));
        qputenv("HOME", QByteArray::fromStdString(home));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/.config"));
    }
    // FOld[i] belongs to kVars[i]. A variable that did not exist is removed again instead of being
    // left behind empty.
    ~OwnHome() {
        for (size_t i = 0; i < FOld.size(); ++i) {
            if (FOld[i].first)
                qputenv(kVars[i], FOld[i].second);
            else
                qunsetenv(kVars[i]);
        }
    }
    // A copy would put the variables back a second time, possibly while the first object is still
    // in use.
    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

private:
    static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME"};
    std::vector<std::pair<bool, QByteArray>> FOld;
};

} // namespace

// "Ярлык на рабочий стол" whose file does not reach the disk (here no file
// may grow past a few bytes) is told with the file and why, and leaves no
// shortcut behind.
TEST(SearchPanel, AShortcutThatCannotBeWrittenIsTold) {
    p9ktest::TempFolder home;
    // Declared after the folder and before the dialog, so the dialog lives entirely with this
    // home, and the variables are restored before the folder goes.
    const OwnHome own(home.Path());
    ConnectDialog d;
    d.frame()->SchemeName = QStringLiteral("kest");
    d.frame()->SetSearchName(QStringLiteral("P9K"));
    ConnectDialog::ClickRow(d.favorites(), 0, Qt::RightButton);
    TKelPopupMenu* menu = d.frame()->MenuFavorite;
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
    ASSERT_TRUE(d.frame()->ItemMenuDesktopShortcut->isVisible());
    // The file takes its name from the description of the first favourite, "Стенд 1".
    const QString file = QString::fromStdString(home.File("Desktop")) + QString::fromUtf8("/Стенд 1.desktop");
    {
        // The limit lives for the click alone, so the checks and the test's own output below are
        // not held to it.
        const p9ktest::FileSizeLimit limit;
        ASSERT_TRUE(limit.Set());
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(d.frame()->ItemMenuDesktopShortcut).center());
    }
    ASSERT_EQ(d.prompts.Count(), 1);
    EXPECT_EQ(d.prompts.Last().caption, QString::fromUtf8("Ошибка"));
    // EFBIG is the error for a write past the allowed file size. Finding its text in the message
    // shows that the cause of the failed write was kept until the prompt was made.
    EXPECT_EQ(d.prompts.Last().text, QString::fromUtf8("Не удалось сохранить ярлык на рабочий стол.\n") +
                                         QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(": ") +
                                         QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(d.prompts.Last().icon, Torvel::PromptIcon::Error);
    // The file may already have been created when the write failed, so this checks that no partial
    // shortcut remains.
    EXPECT_FALSE(QFileInfo::exists(file));
}
} // namespace search_panel_test
