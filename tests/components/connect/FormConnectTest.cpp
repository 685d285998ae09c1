#include "ConnectDialogFixture.h"
#include "FileSizeLimit.h"
#include "ImmutableFile.h"
#include "Contrast.h"
#include "connect/ConnectAddress.h"
#include "controls/KelListView.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QFileInfo>
#include <QTest>
#include <QtMath>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <gtest/gtest.h>

using connecttest::ConnectDialog;
using connecttest::InEachTheme;

namespace {

// A host that connects synchronously inside the closure, as the control
// program does: it splits the address, and a bad one or a refused one is
// reported through Error.
struct FakeHost {
    TFormConnect* dialog;
    QString refuse; // a host that fails to connect
    std::vector<SConnectAddress> connected;

    void operator()(const QString& address) {
        SConnectAddress a;
        QString error = ParseConnectAddress(address, a);
        dialog->Connected();
        if (error.isEmpty() && a.Host == refuse)
            error = U("Ошибка при подключении к прибору.");
        if (!error.isEmpty()) {
            dialog->Error(error);
            return;
        }
        connected.push_back(a);
        dialog->SetState(ecsConnected);
        dialog->Initialized();
    }
};

} // namespace

TEST(FormConnect, SizesComeFromTheFileAndTheMinimumHolds) {
    ConnectDialog d;
    EXPECT_EQ(d.dialog->size(), QSize(900, 640));
    // The least height keeps the favourites' 243 pixels above the splitter,
    // the search panel's title and a row, and the two bars below.
    EXPECT_EQ(d.dialog->minimumSize(), QSize(853, 243 + 8 + 60 + 5 + 41));
    EXPECT_EQ(d.dialog->windowTitle(), U("Подключение к прибору П9К"));
    EXPECT_EQ(d.dialog->ButtonOK->size(), QSize(105, 25));
    EXPECT_EQ(d.dialog->ButtonOK->text(), U("Подключиться"));
    EXPECT_EQ(d.dialog->ButtonCancel->text(), U("Отмена"));
    const int half = d.dialog->BottomShader->width() / 2;
    EXPECT_EQ(d.dialog->ButtonOK->x(), half - 105 - 5);
    EXPECT_EQ(d.dialog->ButtonCancel->x(), half + 5);
    EXPECT_EQ(d.dialog->BottomShader->height(), 41);
    d.dialog->resize(700, 100);
    EXPECT_EQ(d.dialog->size(), QSize(853, 243 + 8 + 60 + 5 + 41));

    ConnectDialog plain("<Config><AddressList/></Config>");
    EXPECT_EQ(plain.dialog->size(), QSize(853, 600));
}

TEST(FormConnect, SuccessClosesTheDialogAndMovesTheFavouriteToTheTop) {
    ConnectDialog d;
    FakeHost host{d.dialog.get(), {}, {}};
    d.dialog->OnConnect = std::ref(host);
    ConnectDialog::ClickRow(d.favorites(), 1);
    d.ClickOK();
    ASSERT_EQ(host.connected.size(), 1u);
    EXPECT_EQ(host.connected[0].Host, "10.0.0.2");
    EXPECT_EQ(host.connected[0].Port, 5025);
    EXPECT_FALSE(d.dialog->isVisible());
    EXPECT_EQ(d.dialog->State, ecsConnected);
    EXPECT_EQ(d.dialog->ProgressFrame->Message->text(), U("Подключение осуществлено"));
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.2", "10.0.0.1", "gen.lab"}));
    // The close saved the last host and the new order.
    const std::string file = d.File();
    EXPECT_NE(file.find("LastHost=\"10.0.0.2\""), std::string::npos) << file;
    EXPECT_LT(file.find("Host=\"10.0.0.2\""), file.find("Host=\"10.0.0.1\""));
}

TEST(FormConnect, FailureShowsTheStatusFrameWithTheHostsText) {
    ConnectDialog d;
    FakeHost host{d.dialog.get(), "10.0.0.1", {}};
    d.dialog->OnConnect = std::ref(host);
    ConnectDialog::ClickRow(d.favorites(), 0);
    d.ClickOK();
    EXPECT_TRUE(d.dialog->isVisible());
    EXPECT_EQ(d.dialog->CurFrame, d.dialog->StatusFrame);
    EXPECT_EQ(d.dialog->StatusFrame->LabelTop->text(), U("Статус подключения к прибору \"10.0.0.1\":"));
    EXPECT_EQ(d.dialog->StatusFrame->LabelError->text(), U("Ошибка при подключении к прибору."));
    EXPECT_EQ(d.dialog->StatusFrame->LabelHint->text(),
              U("Нажмите ОК, чтобы выбрать устройство и произвести подключение."));
    EXPECT_TRUE(d.dialog->StatusFrame->Image1->isVisible());
    EXPECT_FALSE(d.dialog->StatusFrame->Image2->isVisible());
    EXPECT_TRUE(d.dialog->ButtonOK->isEnabled());
    EXPECT_EQ(d.dialog->ButtonOK->text(), U("ОК"));
    EXPECT_EQ(d.dialog->ProgressFrame->Label1->text(), U("Подключение...\nИнициализация..."));
    // OK goes back to the address book.
    d.ClickOK();
    EXPECT_EQ(d.dialog->CurFrame, d.dialog->AddressFrame);
    EXPECT_EQ(d.dialog->ButtonOK->text(), U("Подключиться"));
}

TEST(FormConnect, BadPortsAndHostsEndOnTheStatusFrame) {
    const char* book = R"(<Config><AddressList><Group Type="P9K">
        <Address Name="a" Host="10.0.0.1:instrument"/><Address Name="b" Host="10.0.0.1:"/>
        <Address Name="c" Host="::"/><Address Name="d" Host="TCPIP::10.0.0.1::inst0::INSTR"/>
        <Address Name="e" Host="[fe80::1]:5026"/></Group></AddressList></Config>)";
    ConnectDialog d(book);
    FakeHost host{d.dialog.get(), {}, {}};
    d.dialog->OnConnect = std::ref(host);
    const char* expected[] = {"Некорректный номер порта \"instrument\": допустимо число от 1 до 65535.",
                              "Некорректный номер порта \"\": допустимо число от 1 до 65535.",
                              "Некорректный адрес прибора \":\".",
                              "Некорректный адрес прибора \"TCPIP::10.0.0.1::inst0:\"."};
    for (int row = 0; row < 4; ++row) {
        if (d.dialog->CurFrame != d.dialog->AddressFrame)
            d.ClickOK();
        ConnectDialog::ClickRow(d.favorites(), row);
        d.ClickOK();
        EXPECT_EQ(d.dialog->CurFrame, d.dialog->StatusFrame) << row;
        EXPECT_EQ(d.dialog->StatusFrame->LabelError->text(), U(expected[row])) << row;
        EXPECT_TRUE(d.dialog->ButtonOK->isEnabled());
    }
    d.ClickOK();
    ConnectDialog::ClickRow(d.favorites(), 4);
    d.ClickOK();
    ASSERT_EQ(host.connected.size(), 1u);
    EXPECT_EQ(host.connected[0].Host, "[fe80::1]");
    EXPECT_EQ(host.connected[0].Port, 5026);
}

TEST(FormConnect, ReconnectRuleRefusesAnotherHostAfterADisconnect) {
    struct Case {
        EConnectionState state;
        const char* last;
        int row;
        bool connects;
    };
    const Case cases[] = {
        {ecsDisconnected, "10.0.0.1", 1, false}, {ecsDisconnected, "10.0.0.1", 0, true},
        {ecsDisconnected, "10.0.0.1", 2, false}, {ecsNotConnected, "10.0.0.1", 1, true},
        {ecsDisconnected, "", 1, true},
    };
    for (const Case& c : cases) {
        ConnectDialog d;
        d.dialog->AllowReconnectToOthers(false);
        d.frame()->LastHost = U(c.last);
        d.dialog->SetState(c.state);
        ConnectDialog::ClickRow(d.favorites(), c.row);
        d.ClickOK();
        EXPECT_EQ(d.addresses.size(), c.connects ? 1u : 0u) << c.row;
        if (!c.connects) {
            EXPECT_EQ(d.dialog->CurFrame, d.dialog->StatusFrame);
            EXPECT_EQ(d.dialog->StatusFrame->LabelError->text(),
                      U("Повторное подключение допустимо только к устройству \"10.0.0.1\"."));
        }
    }
    // Connected: OK on the status frame goes back to the book and searches.
    ConnectDialog d;
    d.frame()->LastHost = "10.0.0.1";
    d.dialog->SetState(ecsConnected);
    EXPECT_EQ(d.dialog->StatusFrame->LabelError->text(), U("Подключение уже осуществлено - 10.0.0.1"));
    EXPECT_EQ(d.dialog->StatusFrame->LabelHint->text(), U("Нажмите ОК для просмотра списка адресов."));
    EXPECT_TRUE(d.dialog->StatusFrame->Image2->isVisible());
    EXPECT_EQ(d.frame()->ConnectedHost, "10.0.0.1");
    d.ClickOK();
    EXPECT_EQ(d.dialog->CurFrame, d.dialog->AddressFrame);
    EXPECT_FALSE(d.dialog->ButtonOK->isEnabled());
    EXPECT_TRUE(d.addresses.empty());
    d.dialog->SetState(ecsDisconnected);
    d.dialog->Error("Disconnected");
    EXPECT_EQ(d.frame()->ConnectedHost, "");
}

TEST(FormConnect, AutoConnectUsesTheLastHostOnlyWithTheSwitchOn) {
    for (bool on : {false, true}) {
        for (const char* last : {"", "gen.lab"}) {
            ConnectDialog d(connecttest::kBook, false);
            d.frame()->CheckBoxAutoConnect->SetChecked(on);
            d.frame()->LastHost = U(last);
            const bool pending = on && *last;
            // A pending auto-connect leaves the frame and the OK button alone.
            d.dialog->SetCurFrame(d.dialog->StatusFrame);
            d.dialog->ButtonOK->setEnabled(false);
            d.dialog->SetState(ecsNotConnected);
            EXPECT_EQ(d.dialog->CurFrame == d.dialog->StatusFrame, pending);
            EXPECT_EQ(d.dialog->ButtonOK->isEnabled(), !pending);
            d.dialog->AutoConnect();
            EXPECT_EQ(d.addresses, pending ? std::vector<QString>{"gen.lab"} : std::vector<QString>{});
            if (pending) {
                EXPECT_EQ(d.dialog->CurFrame, d.dialog->ProgressFrame);
                EXPECT_FALSE(d.dialog->isVisible());
            }
        }
    }
}

TEST(FormConnect, OkWithAutoConnectSavesTwiceAndTheSwitchClickSaves) {
    ConnectDialog d;
    FakeHost host{d.dialog.get(), {}, {}};
    d.dialog->OnConnect = std::ref(host);
    const int before = d.dialog->SaveCount();
    testinput::Click(d.frame()->CheckBoxAutoConnect->GetCaptionLabel(), {3, 3}, {3, 3});
    EXPECT_TRUE(d.frame()->CheckBoxAutoConnect->Checked());
    EXPECT_EQ(d.dialog->SaveCount(), before + 1);
    EXPECT_NE(d.File().find("AutoConnect=\"true\""), std::string::npos);
    ConnectDialog::ClickRow(d.favorites(), 2);
    d.ClickOK();
    EXPECT_EQ(d.dialog->SaveCount(), before + 3);
}

TEST(FormConnect, F5SearchesOnlyWhileTheSearchActionIsEnabled) {
    ConnectDialog d;
    // Showing the address frame after construction started one search.
    d.dialog->SetCurFrame(d.dialog->AddressFrame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 20000));
    const int before = d.frame()->SearchCount();
    ConnectDialog::ClickRow(d.favorites(), 0);
    QTest::keyClick(d.favorites(), Qt::Key_F5);
    EXPECT_EQ(d.frame()->SearchCount(), before + 1);
    EXPECT_FALSE(d.frame()->ActionUpdate->isEnabled());
    QTest::keyClick(d.favorites(), Qt::Key_F5);
    EXPECT_EQ(d.frame()->SearchCount(), before + 1);
    // The search finds nothing for now and gives the controls back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 20000));
    EXPECT_EQ(d.frame()->FindList->ItemCount(), 0);
    EXPECT_FALSE(d.frame()->FindingWaitAnimation->Running());
    QTest::keyClick(d.favorites(), Qt::Key_F5);
    EXPECT_EQ(d.frame()->SearchCount(), before + 2);

    // A serial interface starts no search when the book is shown.
    d.dialog->SetInterface("  ASRL\t");
    EXPECT_EQ(d.frame()->SearchInterface, "ASRL");
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.frame()->ActionUpdate->isEnabled(); }, 20000));
    d.dialog->SetCurFrame(d.dialog->AddressFrame);
    EXPECT_EQ(d.frame()->SearchCount(), before + 2);
}

TEST(FormConnect, CancelAndCloseSaveTheFile) {
    ConnectDialog d;
    d.dialog->resize(1000, 700);
    QTest::mouseClick(d.dialog->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(d.dialog->isVisible());
    const std::string file = d.File();
    EXPECT_NE(file.find("width=\"1000\""), std::string::npos) << file;
    EXPECT_NE(file.find("height=\"700\""), std::string::npos) << file;
}

namespace {

// The box of a save that did not reach the disk: the file and the
// system's reason under the first line.
QString NotSavedText(int err, const std::string& path) {
    return U("Не удалось сохранить файл config.xml.\n") + QString::fromLocal8Bit(std::strerror(err)) +
           QStringLiteral(": ") + QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

} // namespace

// A save that cannot be written (here: no file may grow past a few bytes)
// is told to the operator with the file and why, and the old file stays as
// it was.
TEST(FormConnect, AFailedSaveIsToldAndKeepsTheOldFile) {
    ConnectDialog d;
    const std::string before = d.File();
    {
        const p9ktest::FileSizeLimit limit;
        ASSERT_TRUE(limit.Set());
        QTest::mouseClick(d.dialog->ButtonCancel, Qt::LeftButton);
    }
    EXPECT_FALSE(d.dialog->isVisible());
    ASSERT_GE(d.prompts.Count(), 1);
    EXPECT_EQ(d.prompts.Last().caption, U("Ошибка"));
    EXPECT_EQ(d.prompts.Last().text, NotSavedText(EFBIG, d.path));
    EXPECT_EQ(d.prompts.Last().icon, Torvel::PromptIcon::Error);
    EXPECT_EQ(d.File(), before);
}

// An add, a change or a replacement whose save did not reach the disk (no
// file may grow, as on a full disk; or the file may not be replaced) is
// taken back as one over a cap is: the box names the file and the reason,
// the favourites and the file stay as they were, and the next save that
// succeeds does not write it.
TEST(FormConnect, AnEditTheFileDidNotTakeIsTakenBack) {
    enum class Act { Add, Change, Replace };
    enum class Fault { NoRoom, Pinned };
    for (const Fault fault : {Fault::NoRoom, Fault::Pinned}) {
        for (const Act act : {Act::Add, Act::Change, Act::Replace}) {
            SCOPED_TRACE(std::string(fault == Fault::NoRoom ? "no room" : "pinned") + " / " +
                         (act == Act::Add      ? "add"
                          : act == Act::Change ? "change"
                                               : "replace"));
            ConnectDialog d;
            const QStringList numbers = d.Column(d.favorites(), 0);
            const QStringList names = d.Column(d.favorites(), 1);
            const QStringList hosts = d.Column(d.favorites(), 2);
            const std::string before = d.File();
            if (act == Act::Change)
                ConnectDialog::ClickRow(d.favorites(), 1);
            // The add dialog gives a new host or the second favourite's.
            d.prompts.ReplyWith(
                connecttest::FillEntry(act == Act::Add ? "10.200.0.1" : "10.0.0.2", "Не записан"));
            if (act == Act::Replace)
                d.prompts.Reply(IDYES);
            {
                std::optional<p9ktest::FileSizeLimit> noRoom;
                std::optional<p9ktest::CImmutableFile> pinned;
                if (fault == Fault::NoRoom) {
                    ASSERT_TRUE(noRoom.emplace().Set());
                } else {
                    ASSERT_TRUE(pinned.emplace(d.path).Set())
                        << "the temporary folder's file system takes no immutable attribute";
                }
                QTest::mouseClick(act == Act::Change ? d.frame()->ButtonChange : d.frame()->ButtonAdd,
                                  Qt::LeftButton);
            }
            const auto requests = d.prompts.Requests();
            const size_t asked = act == Act::Replace ? 2 : 1;
            EXPECT_EQ(requests.size(), asked + 1);
            if (requests.size() != asked + 1)
                continue;
            EXPECT_EQ(requests[asked].caption, U("Ошибка"));
            EXPECT_EQ(requests[asked].text, NotSavedText(fault == Fault::NoRoom ? EFBIG : EPERM, d.path));
            EXPECT_EQ(requests[asked].icon, Torvel::PromptIcon::Error);
            EXPECT_EQ(d.Column(d.favorites(), 0), numbers);
            EXPECT_EQ(d.Column(d.favorites(), 1), names);
            EXPECT_EQ(d.Column(d.favorites(), 2), hosts);
            EXPECT_EQ(d.File(), before);
            // Room again: the next save writes the book without the edit.
            EXPECT_TRUE(d.dialog->Save());
            EXPECT_EQ(d.File().find("Не записан"), std::string::npos);
            EXPECT_EQ(d.File().find("10.200.0.1"), std::string::npos);
        }
    }
}

TEST(FormConnect, AFileThatDoesNotOpenIsReportedAndLeavesTheBookEmpty) {
    ConnectDialog d("<Config><AddressList>", false);
    ASSERT_EQ(d.prompts.Count(), 1);
    EXPECT_EQ(d.prompts.Last().caption, U("Ошибка"));
    EXPECT_EQ(d.favorites()->ItemCount(), 0);
    ASSERT_TRUE(d.dialog->Save());
    EXPECT_EQ(d.File(), "<Config><AddressList>");
}

TEST(FormConnect, ShowModalGoesThroughThePromptHook) {
    ConnectDialog d(connecttest::kBook, false);
    FakeHost host{d.dialog.get(), {}, {}};
    d.dialog->OnConnect = std::ref(host);
    d.prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        EXPECT_EQ(r.dialog, d.dialog.get());
        d.dialog->show();
        ConnectDialog::ClickRow(d.favorites(), 2);
        QTest::keyClick(d.favorites(), Qt::Key_Return);
        Torvel::PromptReply reply;
        reply.result = d.dialog->result();
        return reply;
    });
    d.dialog->SetState(ecsNotConnected);
    d.dialog->ShowModal();
    ASSERT_EQ(host.connected.size(), 1u);
    EXPECT_EQ(host.connected[0].Host, "gen.lab");
    EXPECT_FALSE(d.dialog->isVisible());
}

TEST(FormConnect, BuildsUnderABoundStyleManagerAndTakesItsTheme) {
    TKelAppStyler styler;
    ASSERT_EQ(SetStyleManager(&styler), 0);
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    {
        ConnectDialog d;
        EXPECT_EQ(d.favorites()->ItemCount(), 3);
        EXPECT_EQ(d.dialog->AdvFormStyler1->Form(), d.dialog.get());
    }
    ResetStyleManager();
}

// Every caption of the address book, the panel titles and the side buttons
// alike, reads on its own panel in both themes.
TEST(FormConnect, CaptionsOfTheAddressBookReadInBothThemes) {
    InEachTheme([](ConnectDialog& d) {
        QApplication::processEvents();
        TFrameAddress* f = d.frame();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 f->FavShaderCaption, f->FindShaderCaption, f->ButtonAdd, f->ButtonChange, f->ButtonDel,
                 f->KelButtonFind, f->ButtonAddFav, f->ButtonUpdate}) {
            // Grabbed from the dialog, so the panel behind the control shows.
            const QImage shot =
                d.dialog->grab(QRect(w->mapTo(d.dialog.get(), QPoint()), w->size())).toImage();
            EXPECT_GE(p9ktest::TextContrast(shot, shot.rect()), 4.5)
                << w->objectName().toStdString() << " " << w->metaObject()->className();
        }
    });
}

// The favourite OK connects to stays readable as painted (half its ink at
// 4.5:1 at least), in both themes, whether the list has the keyboard focus
// or another control took it.
TEST(FormConnect, TheChosenFavouriteReadsWithAndWithoutTheFocus) {
    InEachTheme([](ConnectDialog& d) {
        d.dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog.get()));
        TKelListView* list = d.favorites();
        ConnectDialog::ClickRow(list, 1);
        ASSERT_TRUE(list->hasFocus());
        auto rowContrast = [&] {
            QApplication::processEvents();
            // Inside the row's frame: its top line, and its bottom one a pixel
            // above the row's last.
            const QRect row = list->visualItemRect(list->Item(1)).adjusted(0, 1, 0, -2);
            const QImage shot = list->viewport()->grab(row).toImage();
            // Scaled, a frame line a pixel wide is centred on its pixel's
            // edge, so it reaches into the device row beside it: leave the
            // device rows at the edges out, or the frame counts as ink.
            const int edge = qCeil(shot.devicePixelRatio()) - 1;
            return p9ktest::StrokeContrast(shot, shot.rect().adjusted(0, edge, 0, -edge));
        };
        EXPECT_GE(rowContrast(), 4.5) << "focused";
        QTest::keyClick(list, Qt::Key_Tab);
        ASSERT_FALSE(list->hasFocus());
        ASSERT_TRUE(list->Item(1)->isSelected());
        EXPECT_GE(rowContrast(), 4.5) << "without the focus";
    });
}

// The status page's text, its headline naming the address, why connecting
// failed and what OK does next, reads as body text on its face in both themes.
TEST(FormConnect, StatusTextReadsAsBodyTextInBothThemes) {
    InEachTheme([](ConnectDialog& d) {
        d.dialog->Error(U("Ошибка при подключении к прибору.\nПрибор не отвечает."));
        ASSERT_EQ(d.dialog->CurFrame, d.dialog->StatusFrame);
        QApplication::processEvents();
        for (QLabel* label : {d.dialog->StatusFrame->LabelTop, d.dialog->StatusFrame->LabelError,
                              d.dialog->StatusFrame->LabelHint}) {
            const QImage shot =
                d.dialog->grab(QRect(label->mapTo(d.dialog.get(), QPoint()), label->size())).toImage();
            EXPECT_GE(p9ktest::TextContrast(shot, shot.rect()), 4.5) << label->text().toStdString();
        }
    });
}
