#pragma once
// A connection dialog on a config.xml in a temporary folder, every modal
// question answered by a script, and helpers that work it with real mouse
// and key events.
#include "FakeFindList.h"
#include "MouseInput.h"
#include "TestFiles.h"
#include "connect/FormConnect.h"
#include "connect/FormEditItem.h"
#include "core/KelMessageBox.h"
#include "PromptScript.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// The dialogs' texts are UTF-8 in these sources.
inline QString U(const char* s) {
    return QString::fromUtf8(s);
}

namespace connecttest {

inline const char* const kBook = R"(<?xml version="1.0" encoding="utf-8"?>
<Config>
	<ConnectManager ShowSearch="true" SearchHeight="200" SearchAll="true" height="640" width="900"/>
	<AddressList>
		<Group Type="P9K" AutoConnect="false" LastHost="">
			<Address Name="Стенд 1" Host="10.0.0.1" Type="P9K-20" Serial="001"/>
			<Address Name="Стенд 2" Host="10.0.0.2" Type="P9K-40" Serial="002"/>
			<Address Name="Склад" Host="gen.lab" Type="" Serial=""/>
		</Group>
	</AddressList>
</Config>
)";

// An address book of `count` favourites "Прибор N" at "gen-N.lab", with the
// dialog's and the search panel's sizes.
inline std::string BigBook(int count, const char* size = R"(height="600" width="853")",
                           const char* searchHeight = "200") {
    std::string book = R"(<?xml version="1.0" encoding="utf-8"?>
<Config><ConnectManager ShowSearch="true" SearchHeight=")" +
                       std::string(searchHeight) + R"(" SearchAll="true" )" + size + R"(/>
<AddressList><Group Type="P9K" AutoConnect="false" LastHost="">
)";
    for (int i = 0; i < count; ++i)
        book += "<Address Name=\"Прибор " + std::to_string(i) + "\" Host=\"gen-" + std::to_string(i) +
                ".lab\" Type=\"P9K-20\" Serial=\"" + std::to_string(1000 + i) + "\"/>\n";
    return book + "</Group></AddressList></Config>\n";
}

struct ConnectDialog {
    // The package's VISA binding answers from a script: nothing found unless
    // a test gives descriptors.
    FakeFindList visa;
    p9ktest::TempFolder folder;
    std::string path = folder.File("config.xml");
    Torvel::PromptScript prompts;
    std::unique_ptr<TFormConnect> dialog;
    std::vector<QString> addresses; // handed to the host closure

    explicit ConnectDialog(const char* config = kBook, bool show = true) {
        if (config) {
            EXPECT_TRUE(p9ktest::WriteFile(path, config));
        }
        dialog = std::make_unique<TFormConnect>(nullptr, QString::fromStdString(path),
                                                QString::fromUtf8("Подключение к прибору П9К"), "P9K");
        dialog->OnConnect = [this](const QString& a) { addresses.push_back(a); };
        if (show) {
            dialog->show();
            QApplication::setActiveWindow(dialog.get());
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        }
    }
    TFrameAddress* frame() const { return dialog->AddressFrame; }
    TKelListView* favorites() const { return frame()->FavoriteList; }

    // A left click in the middle of a row of a list.
    static void ClickRow(TKelListView* list, int row, Qt::MouseButton button = Qt::LeftButton) {
        const QRect r = list->visualItemRect(list->Item(row));
        testinput::Click(list->viewport(), r.center(), r.center(), button);
    }
    // Picks up row `row` of `source` with the mouse (a press and a move past
    // the drag distance) and lets the platform deliver the drag over `target`
    // at `at`: enter, move, and the drop when it was accepted.
    static bool DragRow(TKelListView* source, int row, TKelListView* target, QPoint at) {
        ClickRow(source, row);
        std::unique_ptr<QMimeData> mime(source->CreateDragMimeData());
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &drop);
        return true;
    }
    void ClickOK() { QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton); }
    std::string File() const { return p9ktest::ReadFile(path); }
    QStringList Column(TKelListView* list, int column) const {
        QStringList out;
        for (int i = 0; i < list->ItemCount(); ++i)
            out << list->Item(i)->text(column);
        return out;
    }
};

// Runs `body` on a dialog made under a bound style manager, once in the
// dark and once in the light theme.
inline void InEachTheme(const std::function<void(ConnectDialog&)>& body) {
    for (EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        TKelAppStyler styler;
        ASSERT_EQ(SetStyleManager(&styler), 0);
        ASSERT_EQ(SetKelTheme(theme), 0);
        {
            ConnectDialog d;
            UpdateStyleManagerTheme();
            body(d);
        }
        ResetStyleManager();
    }
}

// Types text into a widget key by key, Cyrillic letters included.
inline void TypeText(QWidget* w, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Answers the entry dialog: fills its boxes (null leaves one as it is)
// and presses its OK or Cancel button with the mouse.
inline Torvel::PromptScript::Answer FillEntry(const char* address, const char* description, bool ok = true,
                                              const char* type = nullptr) {
    return [=](const Torvel::PromptRequest& r) {
        auto* form = qobject_cast<TFormEditItem*>(r.dialog);
        EXPECT_NE(form, nullptr);
        Torvel::PromptReply reply;
        if (!form)
            return reply;
        form->show();
        auto set = [](QLineEdit* e, const char* text) {
            if (!text)
                return;
            e->clear();
            TypeText(e, QString::fromUtf8(text));
        };
        set(form->EditAddr, address);
        set(form->EditDesc, description);
        set(form->EditType, type);
        QTest::mouseClick(ok ? form->ButtonOK : form->ButtonCancel, Qt::LeftButton);
        reply.result = form->isVisible() ? 0 : form->result();
        form->hide();
        return reply;
    };
}

} // namespace connecttest
