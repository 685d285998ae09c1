/*
 * Drives the connection dialog through its favourites list, search panel, splitter and entry
 * dialog, then checks the rows, the prompts and the XML it writes. A test builds a ConnectDialog
 * on XML text, queues answers in prompts, sends real mouse or key events and reads back Column(),
 * Requests() and File(). Answers have to be queued before the event, because a prompt is answered
 * while that event is being handled. PaddedBook and BookNearTheSizeCap supply the books for the
 * two tests of the size cap.
 */
#include "ConnectDialogFixture.h"
#include "connect/AddressBook.h"
#include "connect/FindThread.h"
#include "controls/KelSplitter.h"
#include "xml/XMLDocument.h"

#include <QTest>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using connecttest::ConnectDialog;
using connecttest::FillEntry;

// Loads the fixture's default book and checks what the user first sees: three numbered rows with
// the first one selected, the search panel at 200 px and the two check boxes in their stored
// states.
TEST(FrameAddress, TheBookIsReadWithTheGroupsSwitches) {
    ConnectDialog d;
    EXPECT_EQ(d.Column(d.favorites(), 1), (QStringList{U("Стенд 1"), U("Стенд 2"), U("Склад")}));
    EXPECT_EQ(d.Column(d.favorites(), 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(d.favorites()->ItemIndex(), 0);
    EXPECT_EQ(d.frame()->GetSearchHeight(), 200);
    EXPECT_TRUE(d.frame()->AllCheckBox->Checked());
    EXPECT_FALSE(d.frame()->CheckBoxAutoConnect->Checked());
    EXPECT_EQ(d.favorites()->headerItem()->text(2), U("Адрес прибора"));
}

// The file does have an address list, but its one group is P7K while the dialog works with P9K.
// The single default row therefore comes from the dialog, not from the file.
TEST(FrameAddress, AMissingGroupGivesTheDefaultEntry) {
    ConnectDialog d("<Config><AddressList><Group Type=\"P7K\"><Address Name=\"x\" "
                    "Host=\"y\"/></Group></AddressList></Config>");
    EXPECT_EQ(d.Column(d.favorites(), 1), QStringList{U("Адрес по умолчанию")});
    EXPECT_EQ(d.Column(d.favorites(), 2), QStringList{"169.254.1.1"});
    EXPECT_FALSE(d.frame()->CheckBoxAutoConnect->Checked());
    ASSERT_TRUE(d.dialog->Save());
    const std::string file = d.File();
    // Saving adds the P9K group beside the existing one. Name="x" belongs to the P7K entry, so
    // finding it proves that a group the dialog does not show survives the rewrite.
    EXPECT_NE(file.find("<Group Type=\"P9K\""), std::string::npos) << file;
    EXPECT_NE(file.find("Name=\"x\""), std::string::npos) << file;
}

// Starts from a valid config that lacks the whole AddressList element. The add must work, raise no
// format error, and leave a file that a second dialog can load.
TEST(FrameAddress, AFileWithoutAddressListKeepsTheBookFromNowOn) {
    ConnectDialog d("<Config><Extra a=\"1\"/></Config>");
    QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton); // nothing scripted: cancelled
    d.prompts.ReplyWith(FillEntry("10.1.1.1", "Новый"));
    QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
    // Looks through the recorded prompts instead of just the last one, since a format error raised
    // by the earlier cancelled add would otherwise go unnoticed.
    for (const auto& r : d.prompts.Requests())
        EXPECT_NE(
            r.text,
            U("Некорректный формат файла config.xml.\nДля устранения проблемы обратитесь к разработчику."));
    ASSERT_TRUE(d.dialog->Save());
    // Feeds the saved text to a second dialog, so the order is checked as stored: the new address
    // first, the default entry after it. The unrelated Extra element has to come through the save
    // as well.
    ConnectDialog again(d.File().c_str());
    EXPECT_EQ(again.Column(again.favorites(), 2), (QStringList{"10.1.1.1", "169.254.1.1"}));
    EXPECT_NE(d.File().find("<Extra a=\"1\""), std::string::npos);
}

// The name passed to FillEntry is null, so the description field is left without text of its own
// and the fallback to the address can be seen in the list and in the file.
TEST(FrameAddress, AddPutsTheEntryOnTopAndSavesIt) {
    ConnectDialog d;
    d.prompts.ReplyWith(FillEntry("10.0.0.7", nullptr, true, "P9K-20"));
    QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
    EXPECT_EQ(d.prompts.Last().caption, U("Добавить запись"));
    // An empty description takes the address.
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.7", "10.0.0.1", "10.0.0.2", "gen.lab"}));
    EXPECT_EQ(d.Column(d.favorites(), 1)[0], "10.0.0.7");
    // Moved to the top without renumbering.
    EXPECT_EQ(d.Column(d.favorites(), 0), (QStringList{"4", "1", "2", "3"}));
    // No Save() is called before this line: confirming the entry dialog is enough to write the
    // book to disk.
    EXPECT_NE(d.File().find("Name=\"10.0.0.7\" Host=\"10.0.0.7\" Type=\"P9K-20\""), std::string::npos);
}

namespace {

// The three-favourite book with an element of its own holding `pad` bytes.
std::string PaddedBook(size_t pad) {
    std::string book = connecttest::kBook;
    const std::string at = "<Config>\n";
    book.insert(book.find(at) + at.size(), "\t<Extra p=\"" + std::string(pad, 'x') + "\"/>\n");
    return book;
}

// A padded book the dialog saves as exactly 4 MiB less `slack` bytes: the
// pad is measured on what the dialog writes of it.
std::string BookNearTheSizeCap(size_t slack) {
    const size_t pad = 4000000;
    size_t saved = 0;
    {
        connecttest::ConnectDialog d(PaddedBook(pad).c_str());
        EXPECT_TRUE(d.dialog->Save());
        saved = d.File().size();
    }
    return PaddedBook(pad + (size_t(4194304) - slack) - saved);
}

} // namespace

// Checks both limits from either side. An accepted add is proved by reading the file back with the
// application's own reader, a refused one by the list and the file staying exactly as they were.
TEST(FrameAddress, AnAddIsTakenOnlyWhenTheSavedBookCanBeReadBack) {
    struct Case {
        const char* name;
        // Held as a function so that a book is built when its case runs. These books are large,
        // and the padded ones open a dialog of their own to measure themselves.
        std::function<std::string()> book;
        const char* refusal; // empty: taken
    };
    // The count limit is inclusive: 9999 + 1 = 10000 is accepted, 10000 + 1 = 10001 is refused.
    // For the size limit the new entry needs more than 20 bytes but fewer than 1000, so the two
    // slack values fall on opposite sides of it.
    const Case cases[] = {
        {"9999 favourites", [] { return connecttest::BigBook(9999); }, ""},
        {"10000 favourites", [] { return connecttest::BigBook(10000); },
         "Файл config.xml не будет сохранен: в нем было бы больше 10000 адресов."},
        {"1000 bytes below 4 MiB", [] { return BookNearTheSizeCap(1000); }, ""},
        {"20 bytes below 4 MiB", [] { return BookNearTheSizeCap(20); },
         "Файл config.xml не будет сохранен: он был бы больше 4194304 байт."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectDialog d(c.book().c_str());
        const int rows = d.favorites()->ItemCount();
        const std::string before = d.File();
        d.prompts.ReplyWith(FillEntry("10.200.0.1", "Новый прибор"));
        QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
        const auto requests = d.prompts.Requests();
        if (*c.refusal != '\0') {
            // Two prompts are expected: the entry dialog, then the error box. A wrong count skips
            // to the next case, which avoids indexing past the end of the list and still lets the
            // remaining cases run.
            EXPECT_EQ(requests.size(), 2u);
            if (requests.size() != 2u)
                continue;
            EXPECT_EQ(requests[1].text, U(c.refusal));
            EXPECT_EQ(requests[1].caption, U("Ошибка"));
            EXPECT_EQ(requests[1].icon, Torvel::PromptIcon::Error);
            // Neither the list nor the file took the favourite.
            EXPECT_EQ(d.favorites()->ItemCount(), rows);
            EXPECT_EQ(d.Column(d.favorites(), 2).indexOf("10.200.0.1"), -1);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of up to 4
            // MiB each.
            EXPECT_TRUE(d.File() == before);
            continue;
        }
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(d.favorites()->ItemCount(), rows + 1);
        VQCore::CXMLDocument doc(false);
        QString refusal;
        // Opens the file from disk as a fresh document, so the check does not depend on anything
        // the dialog still holds in memory. Zero means it was opened; otherwise the refusal text
        // goes into the failure message.
        ASSERT_EQ(OpenAddressBook(doc, QString::fromStdString(d.path), &refusal), 0) << refusal.toStdString();
        const SAddressGroupConfig group = ReadAddressGroup(doc.Doc()->document_element(), "P9K");
        ASSERT_EQ(group.Entries.size(), size_t(rows + 1));
        EXPECT_TRUE(std::any_of(group.Entries.begin(), group.Entries.end(),
                                [](const SAddressEntry& e) { return e.Host == "10.200.0.1"; }));
    }
}

// A favourite taken over from the search list ("В избранное" or a drop on
// the favourites), changed, or replaced through the add dialog is held to
// the book's caps at once, as an added one is: one that would make the
// saved book unreadable is refused with the box that names the cap, the
// favourites and the file as they were; one within them is taken (what
// comes from the search list saved later, at the dialog's close).
TEST(FrameAddress, AFavouriteTakenOverChangedOrReplacedIsHeldToTheCapsAtOnce) {
    // Long enough to decide the size cases: putting it in place of a short name grows the file by
    // roughly 2000 bytes, which fits into a slack of 3000 but not into one of 1000.
    const std::string longName(2000, 'x');
    // The ways a favourite can enter or change without a plain add. Change, Replace and
    // DropOnDuplicate keep the number of rows, so they are tested against the byte limit; TakeOver
    // and DropNew add a row and are tested against the limit of 10000.
    enum class Act { Change, TakeOver, Replace, DropNew, DropOnDuplicate };
    struct Case {
        const char* name;
        std::function<std::string()> book;
        Act act;
        const char* refusal; // empty: taken
    };
    const Case cases[] = {
        {"taken over into 9999 favourites", [] { return connecttest::BigBook(9999); }, Act::TakeOver, ""},
        {"taken over into 10000 favourites", [] { return connecttest::BigBook(10000); }, Act::TakeOver,
         "Файл config.xml не будет сохранен: в нем было бы больше 10000 адресов."},
        {"dropped into 9999 favourites", [] { return connecttest::BigBook(9999); }, Act::DropNew, ""},
        {"dropped into 10000 favourites", [] { return connecttest::BigBook(10000); }, Act::DropNew,
         "Файл config.xml не будет сохранен: в нем было бы больше 10000 адресов."},
        {"changed 3000 bytes below 4 MiB", [] { return BookNearTheSizeCap(3000); }, Act::Change, ""},
        {"changed 1000 bytes below 4 MiB", [] { return BookNearTheSizeCap(1000); }, Act::Change,
         "Файл config.xml не будет сохранен: он был бы больше 4194304 байт."},
        {"replaced by the add dialog 3000 bytes below 4 MiB", [] { return BookNearTheSizeCap(3000); },
         Act::Replace, ""},
        {"replaced by the add dialog 1000 bytes below 4 MiB", [] { return BookNearTheSizeCap(1000); },
         Act::Replace, "Файл config.xml не будет сохранен: он был бы больше 4194304 байт."},
        {"dropped on its duplicate 3000 bytes below 4 MiB", [] { return BookNearTheSizeCap(3000); },
         Act::DropOnDuplicate, ""},
        {"dropped on its duplicate 1000 bytes below 4 MiB", [] { return BookNearTheSizeCap(1000); },
         Act::DropOnDuplicate, "Файл config.xml не будет сохранен: он был бы больше 4194304 байт."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectDialog d(c.book().c_str());
        // Numbers, hosts and names are recorded separately because a refused change or replacement
        // would leave the row count the same even if it had altered a row.
        const QStringList numbers = d.Column(d.favorites(), 0);
        const QStringList hosts = d.Column(d.favorites(), 2);
        const QStringList names = d.Column(d.favorites(), 1);
        const std::string before = d.File();
        TKelListView* found = d.frame()->FindList;
        // A new host from the search list, or one the book holds (the
        // second favourite of the padded book) under the long name.
        const bool onDuplicate = c.act == Act::DropOnDuplicate;
        // Puts one row into the search list directly, without running a search. The values are
        // name, host, type and serial number, followed by an empty last one.
        TFrameAddress::AddDeviceRow(found, {onDuplicate ? QString::fromStdString(longName) : "P9K-40 (077)",
                                            onDuplicate ? "10.0.0.2" : "10.0.0.9", "P9K-40", "077", ""});
        // Also serves as the index of the refusal box: with two earlier prompts, as in Replace,
        // the refusal is requests[2] and the total is three.
        size_t asked = 0; // questions and entry dialogs before any refusal
        switch (c.act) {
        case Act::Change:
            // Row 1 is the second favourite. The null address leaves the host field alone, so the
            // longer name is what makes the file grow.
            ConnectDialog::ClickRow(d.favorites(), 1);
            d.prompts.ReplyWith(FillEntry(nullptr, longName.c_str()));
            QTest::mouseClick(d.frame()->ButtonChange, Qt::LeftButton);
            asked = 1;
            break;
        case Act::Replace:
            // The host already belongs to the second favourite, so the entry dialog is followed by
            // the question whether to replace it. Both answers are queued up front because both
            // prompts appear within the one click below.
            d.prompts.ReplyWith(FillEntry("10.0.0.2", longName.c_str())).Reply(IDYES);
            QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
            asked = 2;
            break;
        case Act::TakeOver:
            ConnectDialog::ClickRow(found, 0);
            QTest::mouseClick(d.frame()->ButtonAddFav, Qt::LeftButton);
            break;
        case Act::DropNew:
        case Act::DropOnDuplicate: {
            // A drop on a known host asks before replacing, and it asks during the drag, so the
            // Yes must be queued beforehand. A new host raises no question and needs no answer.
            if (onDuplicate)
                d.prompts.Reply(IDYES);
            // The drop lands on the middle of the first row. For a duplicate that is deliberately
            // not the row being replaced: the match is made by host, and the second row is the one
            // that changes.
            const QPoint at = d.favorites()->visualItemRect(d.favorites()->Item(0)).center();
            ASSERT_TRUE(ConnectDialog::DragRow(found, 0, d.favorites(), at));
            asked = onDuplicate ? 1 : 0;
            break;
        }
        }
        const auto requests = d.prompts.Requests();
        if (*c.refusal != '\0') {
            EXPECT_EQ(requests.size(), asked + 1);
            if (requests.size() != asked + 1)
                continue;
            EXPECT_EQ(requests[asked].text, U(c.refusal));
            EXPECT_EQ(requests[asked].caption, U("Ошибка"));
            EXPECT_EQ(requests[asked].icon, Torvel::PromptIcon::Error);
            // A refusal has to leave the list untouched in all three columns, including the
            // numbering, and not merely the same length.
            EXPECT_EQ(d.Column(d.favorites(), 0), numbers);
            EXPECT_EQ(d.Column(d.favorites(), 2), hosts);
            EXPECT_EQ(d.Column(d.favorites(), 1), names);
            EXPECT_TRUE(d.File() == before);
            continue;
        }
        EXPECT_EQ(requests.size(), asked);
        // Changing and replacing through the entry dialog write the file immediately. Entries that
        // come from the search list alter just the list at this point, so for them the file must
        // still equal its earlier text.
        const bool savedAtOnce = c.act == Act::Change || c.act == Act::Replace;
        if (c.act == Act::TakeOver || c.act == Act::DropNew) {
            EXPECT_EQ(d.favorites()->ItemCount(), hosts.size() + 1);
            EXPECT_EQ(d.favorites()->Item(0)->text(2), "10.0.0.9");
        } else {
            // Replacing keeps the row where it was: the hosts and their order stay the same, and
            // the second row takes the new name.
            EXPECT_EQ(d.Column(d.favorites(), 2), hosts);
            EXPECT_EQ(d.favorites()->Item(1)->text(1), QString::fromStdString(longName));
        }
        if (savedAtOnce)
            EXPECT_NE(d.File().find("Name=\"" + longName + "\""), std::string::npos);
        else
            EXPECT_TRUE(d.File() == before);
    }
}

// The scripted answer works the real entry form: it types a description but no address and presses
// OK. The form must still be visible afterwards, and Cancel is then what closes it.
TEST(FrameAddress, AnEmptyAddressIsRefusedAndTheEntryDialogStaysOpen) {
    ConnectDialog d;
    d.prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        auto* form = qobject_cast<TFormEditItem*>(r.dialog);
        form->show();
        connecttest::TypeText(form->EditDesc, U("Без адреса"));
        QTest::mouseClick(form->ButtonOK, Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
        Torvel::PromptReply reply;
        // Hands the form's own result back to the caller, so the dialog sees the cancellation just
        // as it would from a user.
        reply.result = form->result();
        return reply;
    });
    QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
    const auto requests = d.prompts.Requests();
    // The error box is raised while the entry dialog is still open, yet it comes second because
    // requests are recorded in the order they are made.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].text, U("Не указан адрес подключения к прибору!"));
    EXPECT_EQ(requests[1].caption, U("Добавление записи"));
    EXPECT_EQ(requests[1].icon, Torvel::PromptIcon::Error);
    EXPECT_EQ(d.favorites()->ItemCount(), 3);
}

// "GEN.LAB" has to match the stored "gen.lab" and lead to the replace question. The same input is
// run once with No and once with Yes.
TEST(FrameAddress, DuplicateHostsIgnoreLetterCase) {
    struct Case {
        int answer;
        const char* expectedName;
    };
    for (const Case c : {Case{IDNO, "Склад"}, Case{IDYES, "Другой"}}) {
        ConnectDialog d;
        // Marks column 5 of the row beforehand. Finding the mark afterwards shows that even a
        // confirmed replacement updates the existing row and leaves this column alone.
        d.favorites()->Item(2)->setText(5, U("Занят"));
        d.prompts.ReplyWith(FillEntry("GEN.LAB", "Другой")).Reply(c.answer);
        QTest::mouseClick(d.frame()->ButtonAdd, Qt::LeftButton);
        ASSERT_EQ(d.prompts.Count(), 2);
        EXPECT_EQ(d.prompts.Last().text, U("Прибор с таким адресом уже существует в списке. Заменить?"));
        EXPECT_EQ(d.prompts.Last().caption, U("Внимание"));
        EXPECT_EQ(d.favorites()->ItemCount(), 3);
        EXPECT_EQ(d.favorites()->Item(2)->text(1), U(c.expectedName));
        EXPECT_EQ(d.favorites()->Item(2)->text(5), U("Занят"));
    }
}

// Two separate dialogs. In the first, Space opens the change dialog and the first favourite's
// address is entered for the second, which is refused and keeps the old name. In the second, an
// entry is given its own address in different letter case, which is no conflict.
TEST(FrameAddress, ChangeRefusesAnotherEntrysAddressButAllowsItsOwn) {
    ConnectDialog d;
    ConnectDialog::ClickRow(d.favorites(), 1);
    d.prompts.ReplyWith(FillEntry("10.0.0.1", "Занятый адрес"));
    QTest::keyClick(d.favorites(), Qt::Key_Space);
    ASSERT_EQ(d.prompts.Count(), 2);
    EXPECT_EQ(d.prompts.Requests()[0].caption, U("Изменить запись"));
    EXPECT_EQ(d.prompts.Last().text,
              U("Прибор с таким адресом уже существует в списке.\nИзменение выбранного прибора отменено."));
    EXPECT_EQ(d.favorites()->Item(1)->text(1), U("Стенд 2"));

    ConnectDialog e;
    ConnectDialog::ClickRow(e.favorites(), 2);
    e.prompts.ReplyWith(FillEntry("Gen.Lab", "Склад 2"));
    QTest::mouseClick(e.frame()->ButtonChange, Qt::LeftButton);
    // One prompt means that the entry dialog was the only one: comparing the entry with itself
    // must not raise the duplicate message. The new spelling of the host is then stored as typed.
    EXPECT_EQ(e.prompts.Count(), 1);
    EXPECT_EQ(e.favorites()->Item(2)->text(1), U("Склад 2"));
    EXPECT_EQ(e.favorites()->Item(2)->text(2), "Gen.Lab");
    EXPECT_EQ(e.favorites()->ItemIndex(), 2);
    EXPECT_NE(e.File().find("Name=\"Склад 2\" Host=\"Gen.Lab\""), std::string::npos);
}

TEST(FrameAddress, DeleteAsksRenumbersSavesAndDisablesOkWhenEmpty) {
    ConnectDialog d;
    ConnectDialog::ClickRow(d.favorites(), 1);
    d.prompts.Reply(IDYES);
    QTest::keyClick(d.favorites(), Qt::Key_Delete);
    EXPECT_EQ(d.prompts.Last().text, U("Удалить запись\"Стенд 2\"?"));
    EXPECT_EQ(d.prompts.Last().caption, U("Подтвердите удаление"));
    // Deleting closes the gap in the numbers, so rows 1 and 3 become 1 and 2, whereas adding
    // leaves the numbers as they were. The selection stays at index 1, which is now the entry that
    // followed the deleted one.
    EXPECT_EQ(d.Column(d.favorites(), 0), (QStringList{"1", "2"}));
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.1", "gen.lab"}));
    EXPECT_EQ(d.favorites()->ItemIndex(), 1);
    EXPECT_EQ(d.File().find("10.0.0.2"), std::string::npos);
    // Answering No leaves both rows in place. The loop after it removes them one at a time, each
    // with its own Yes, until no address is left to connect to and OK is disabled.
    d.prompts.Reply(IDNO);
    QTest::mouseClick(d.frame()->ButtonDel, Qt::LeftButton);
    EXPECT_EQ(d.favorites()->ItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        d.prompts.Reply(IDYES);
        QTest::mouseClick(d.frame()->ButtonDel, Qt::LeftButton);
    }
    EXPECT_EQ(d.favorites()->ItemCount(), 0);
    EXPECT_FALSE(d.dialog->ButtonOK->isEnabled());
}

namespace {

struct SDeleteQuestionCase {
    const char* label;
    QString description;
    bool whole; // quoted as written, else its start and end around "…"
};

} // namespace

// The delete question quotes the description: a long one without blanks,
// which cannot wrap, is cut in its middle to 80 characters so the closing
// quote and "?" stay in the box; a short one is quoted whole.
TEST(FrameAddress, DeleteQuestionQuotesALongDescriptionByItsStartAndEnd) {
    // Recognisable markers for both ends of the description, so the test can tell that the cut
    // fell in the middle and that neither end was lost.
    const QString start = U("НачалоЗаписи-");
    const QString end = U("-КонецЗаписи");
    // The last case is filled with a character that takes two UTF-16 units, so 1987 copies give
    // 3974 units, the same as the 4000 - 26 letters of the case before it. A cut counted in units
    // could split such a pair.
    const SDeleteQuestionCase cases[] = {
        {"short", U("Стенд 2"), true},
        {"80 characters", start + QString(80 - 26, QLatin1Char('y')) + end, true},
        {"4000 characters", start + QString(4000 - 26, QLatin1Char('y')) + end, false},
        {"4000 characters of pairs", start + QString(U("😀")).repeated(1987) + end, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string book = connecttest::kBook;
        const std::string old = "Стенд 2";
        book.replace(book.find(old), old.size(), c.description.toStdString());
        ConnectDialog d(book.c_str());
        // Makes sure the description came through loading unchanged. Without this, a name
        // shortened by the reader could be mistaken for one shortened by the question.
        ASSERT_EQ(d.favorites()->Item(1)->text(1), c.description);
        ConnectDialog::ClickRow(d.favorites(), 1);
        d.prompts.Reply(IDNO);
        QTest::mouseClick(d.frame()->ButtonDel, Qt::LeftButton);
        ASSERT_EQ(d.prompts.Count(), 1);
        EXPECT_EQ(d.prompts.Last().caption, U("Подтвердите удаление"));
        const QString text = d.prompts.Last().text;
        const QString before = U("Удалить запись\"");
        const QString after = U("\"?");
        if (c.whole) {
            EXPECT_EQ(text, before + c.description + after);
            continue;
        }
        ASSERT_TRUE(text.startsWith(before + start)) << text.toStdString();
        ASSERT_TRUE(text.endsWith(end + after)) << text.toStdString();
        // Strips the fixed wording from both sides, leaving what stands between the quotes. The
        // limit of 80 applies to that part, ellipsis included.
        const QString quoted = text.mid(before.size(), text.size() - before.size() - after.size());
        EXPECT_LE(quoted.size(), 80);
        // Fails if the cut separated the two halves of a surrogate pair, which would leave an
        // invalid character beside the ellipsis.
        EXPECT_TRUE(quoted.isValidUtf16());
        // U+2026 is the single-character ellipsis. None of the descriptions contains it, so the
        // first one found marks the cut; the text before it must be a true beginning of the
        // description and the text after it a true end.
        const qsizetype cut = quoted.indexOf(QChar(0x2026));
        ASSERT_GE(cut, 0) << quoted.toStdString();
        EXPECT_TRUE(c.description.startsWith(quoted.left(cut)));
        EXPECT_TRUE(c.description.endsWith(quoted.mid(cut + 1)));
        EXPECT_EQ(d.favorites()->ItemCount(), 3);
    }
}

// Moves the first favourite down to the bottom and one step back up, checking the order and that
// the selection travels with the row. The third Ctrl+Down happens on the last row and must change
// nothing.
TEST(FrameAddress, CtrlUpAndDownMoveTheSelectedFavourite) {
    ConnectDialog d;
    ConnectDialog::ClickRow(d.favorites(), 0);
    d.favorites()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.favorites()->hasFocus(); }, 20000));
    QTest::keyClick(d.favorites(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.2", "10.0.0.1", "gen.lab"}));
    EXPECT_EQ(d.favorites()->ItemIndex(), 1);
    QTest::keyClick(d.favorites(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(d.favorites(), Qt::Key_Down, Qt::ControlModifier); // already last
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.2", "gen.lab", "10.0.0.1"}));
    QTest::keyClick(d.favorites(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.2", "10.0.0.1", "gen.lab"}));
    // The order is read from the file without calling Save(), so the moves themselves have to
    // write it.
    const std::string file = d.File();
    EXPECT_LT(file.find("10.0.0.2"), file.find("10.0.0.1"));
}

TEST(FrameAddress, ClickOnTheEmptyPartKeepsTheSelection) {
    ConnectDialog d;
    ConnectDialog::ClickRow(d.favorites(), 2);
    // A point 60 px under the middle of the last row, in the blank area of the list where there is
    // no item to select.
    const QPoint below = d.favorites()->visualItemRect(d.favorites()->Item(2)).center() + QPoint(0, 60);
    testinput::Click(d.favorites()->viewport(), below, below);
    EXPECT_EQ(d.favorites()->ItemIndex(), 2);
    EXPECT_EQ(d.frame()->GetSelectedHost(), "gen.lab");
}

// Hiding the panel stores a height of 0, so the reopened dialog has no usable height to restore.
// Showing it again must still give a panel higher than 30 px, the limit at or below which the
// splitter folds it.
TEST(FrameAddress, HiddenSearchPanelSavesItsHeightAndReopens) {
    ConnectDialog d;
    QTest::mouseClick(d.frame()->KelButtonFind, Qt::LeftButton);
    EXPECT_FALSE(d.frame()->ActionShowFind->isChecked());
    EXPECT_EQ(d.frame()->GetSearchHeight(), 0);
    ASSERT_TRUE(d.dialog->Save());
    EXPECT_NE(d.File().find("ShowSearch=\"false\" SearchHeight=\"0\""), std::string::npos) << d.File();
    ConnectDialog again(d.File().c_str());
    EXPECT_FALSE(again.frame()->ActionShowFind->isChecked());
    QTest::mouseClick(again.frame()->KelButtonFind, Qt::LeftButton);
    EXPECT_TRUE(again.frame()->ActionShowFind->isChecked());
    EXPECT_GT(again.frame()->GetSearchHeight(), 30);
}

// The package's VISA library could not be loaded: the dialog says so when it
// is made, and is made all the same.
TEST(FrameAddress, AMissingVisaLibraryIsToldWhenTheDialogIsMade) {
    // A reference to an object that outlives the dialog. It has to be unloaded before the dialog
    // is built, because the message is raised during construction.
    DynamicVisa& visa = PackageVisa();
    visa.Uninitialize();
    {
        ConnectDialog d(connecttest::kBook, false);
        ASSERT_EQ(d.prompts.Count(), 1);
        const Torvel::PromptRequest r = d.prompts.Last();
        EXPECT_EQ(r.caption, U("Ошибка"));
        EXPECT_EQ(r.text,
                  U("Не удалось загрузить библиотеку \"libqevisa32.so\". Дальнейшая работа невозможна."));
        EXPECT_EQ(r.icon, Torvel::PromptIcon::Error);
        EXPECT_EQ(d.Column(d.favorites(), 2), (QStringList{"10.0.0.1", "10.0.0.2", "gen.lab"}));
    }
    // Loads the library again once the dialog is gone, so tests that run later in the same process
    // find it available.
    EXPECT_GE(visa.Initialize(static_cast<const char*>(nullptr)), 0);
    EXPECT_TRUE(visa.Initialized());
}

// The dialog made as low as it goes keeps the favourites whole: the search
// panel gives them its room, and takes back the operator's height (the one
// saved) when the dialog grows again.
TEST(FrameAddress, AtTheDialogsLeastHeightTheFavouritesStayWhole) {
    ConnectDialog d;
    ASSERT_EQ(d.frame()->GetSearchHeight(), 200);
    // Asks for an impossible size, and the dialog's minimum height takes over.
    d.dialog->resize(1, 1);
    EXPECT_EQ(d.dialog->height(), TFormConnect::kMinHeight);
    TKelShader* fav = d.frame()->FavShader;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fav->height() >= TFrameAddress::kFavMinHeight; }));
    // Whole: nothing of the splitter or the search panel lies over it.
    EXPECT_LT(fav->geometry().bottom(), d.frame()->Splitter->geometry().top());
    // QRect::bottom() is the last pixel row inside the rectangle, so a strict comparison with the
    // next widget's top means the two do not share a row.
    EXPECT_LT(d.frame()->Splitter->geometry().bottom(), d.frame()->FindShader->geometry().top());
    // The list and its first row are in sight, and so is the search panel's title.
    TKelListView* list = d.favorites();
    EXPECT_TRUE(fav->rect().contains(list->geometry()));
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->Item(0))));
    EXPECT_GE(d.frame()->FindShader->height(), d.frame()->FindShaderCaption->height());
    // For a panel that reaches the lower edge, the last pixel row is the height minus one;
    // equality shows that the panel is not pushed out of the base.
    EXPECT_EQ(d.frame()->FindShader->geometry().bottom(), d.frame()->BaseShader->height() - 1);
    // Saved while the panel is squeezed: the file must still say 200, not the height currently on
    // screen.
    ASSERT_TRUE(d.dialog->Save());
    EXPECT_NE(d.File().find("SearchHeight=\"200\""), std::string::npos) << d.File();
    d.dialog->resize(900, 640);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.frame()->FindShader->height() == 200; }));
}

// The entry dialog made as small as it goes keeps its captions whole and
// its fields wide enough for an address: each one as wide as it asks to be,
// an IP address in it, with a port up to the longest, shown from its first
// character to its last.
TEST(FrameAddress, TheEntryDialogAtTheLeastSizeItAllowsShowsItsCaptionsAndAnAddress) {
    ConnectDialog d;
    // Set at the end of the scripted answer. Without it the test would pass even if the answer
    // returned early and the measurements were never made.
    bool measured = false;
    d.prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        auto* form = qobject_cast<TFormEditItem*>(r.dialog);
        EXPECT_NE(form, nullptr);
        // An ASSERT cannot be used here because it expands to a plain return, while this lambda
        // has to return a reply.
        if (!form)
            return reply;
        EXPECT_EQ(form->windowTitle(), U("Добавить запись"));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        form->resize(1, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == form->minimumSize(); }));
        // The layout may settle after the resize. The serial number field is waited for until its
        // lower edge lies inside the form.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->EditSerial->geometry().bottom() < form->height(); }));
        for (QLabel* label : {form->Label2, form->Label1, form->Label3, form->Label4}) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
        for (QPushButton* b : {form->ButtonOK, form->ButtonCancel})
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        // Addresses as the search writes them, up to the longest, with a port.
        const QString addresses[] = {QStringLiteral("192.168.100.200"),
                                     QStringLiteral("192.168.100.200:5025"),
                                     QStringLiteral("255.255.255.255:65535")};
        for (QLineEdit* edit : {form->EditAddr, form->EditDesc, form->EditType, form->EditSerial}) {
            SCOPED_TRACE(edit->toolTip().toStdString());
            EXPECT_GE(edit->width(), edit->sizeHint().width());
            edit->setFocus();
            for (const QString& address : addresses) {
                SCOPED_TRACE(address.toStdString());
                edit->clear();
                QTest::keyClicks(edit, address);
                // The caret at the end and the first character still in
                // sight: the field has not scrolled the address.
                EXPECT_EQ(edit->cursorPosition(), address.size());
                // Asks which character lies under the left edge: 0 means that the text starts
                // there, while a larger number would mean it had scrolled. The same question at
                // the right edge must give the full length, so the whole address is in view.
                EXPECT_EQ(edit->cursorPositionAt(QPoint(0, edit->height() / 2)), 0) << edit->width() << " px";
                EXPECT_EQ(edit->cursorPositionAt(QPoint(edit->width() - 1, edit->height() / 2)),
                          address.size());
            }
        }
        measured = true;
        return reply;
    });
    ConnectDialog::ClickRow(d.favorites(), 0);
    QTest::keyClick(d.favorites(), Qt::Key_Insert);
    ASSERT_EQ(d.prompts.Count(), 1);
    EXPECT_TRUE(measured);
}

// A favourite added to a long book is shown where it went, at the top.
TEST(FrameAddress, AnAddedFavouriteIsInSight) {
    const std::string book = connecttest::BigBook(60);
    ConnectDialog d(book.c_str());
    TKelListView* list = d.favorites();
    ConnectDialog::ClickRow(list, 0);
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(list->ItemIndex(), 59);
    // A precondition: the first row must be out of sight before the add, otherwise seeing it
    // afterwards would prove nothing. Ctrl+End on 60 rows selects index 59 and scrolls the top
    // away.
    ASSERT_FALSE(list->viewport()->rect().intersects(list->visualItemRect(list->Item(0))));
    d.prompts.ReplyWith(FillEntry("10.9.9.9", "Новый"));
    QTest::keyClick(list, Qt::Key_Insert);
    ASSERT_EQ(d.prompts.Count(), 1);
    ASSERT_EQ(list->Item(0)->text(2), "10.9.9.9");
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->Item(0))));
}

// In a wide dialog the names take the width: no empty strip beside names
// cut short with "...".
TEST(FrameAddress, AWideDialogGivesTheNamesTheWidth) {
    const std::string longName = "Генератор лаборатории радиоизмерений, стойка 12, место 4";
    ConnectDialog d(("<Config><ConnectManager SearchHeight=\"200\" height=\"600\" width=\"853\"/>"
                     "<AddressList><Group Type=\"P9K\"><Address Name=\"" +
                     longName + "\" Host=\"10.0.0.1\"/></Group></AddressList></Config>")
                        .c_str());
    // Both lists go through the same widening and narrowing. Every resize is followed by a wait,
    // because the column widths can be checked once the viewport has its new width.
    for (TKelListView* list : {d.favorites(), d.frame()->FindList}) {
        d.dialog->resize(1800, 900);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->width() > 1200; }));
        int shown = 0;
        for (int c = 0; c < list->ColumnCount(); ++c)
            if (!list->isColumnHidden(c))
                shown += list->columnWidth(c);
        // The visible columns must fill the viewport exactly: a smaller sum would leave an empty
        // strip and a larger one would need scrolling. Hidden columns are left out of the sum.
        EXPECT_EQ(shown, list->viewport()->width());
        if (list == d.favorites()) {
            // The 12 px allow for the space a cell keeps around its text, so the name fits without
            // being shortened.
            EXPECT_GT(list->columnWidth(1),
                      list->fontMetrics().horizontalAdvance(QString::fromStdString(longName)) + 12);
        }
        // Back at the designed size the columns are as designed again.
        d.dialog->resize(853, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->width() < 800; }));
        EXPECT_GE(list->columnWidth(1), 160);
    }
}

// The search panel's splitter folds the panel when a drag takes it to 30 px
// or less and opens it as soon as a drag passes them: a folded panel answers
// a short drag up at once (it had stayed shut for the first ~240 px of the
// drag), and a short drag down leaves it open (it had snapped shut). The
// mouse moves as the operator's does, over fixed points of the dialog while
// the bar follows it.
TEST(FrameAddress, TheSplitterFoldsAndOpensTheSearchPanelAtThirtyPixels) {
    ConnectDialog d;
    d.dialog->resize(853, 600);
    TFrameAddress* f = d.frame();
    TKelSplitter* bar = f->Splitter;
    QWidget* base = f->BaseShader;
    // Waits for more than 100 px so that the first short drag is meaningful: moving down 20 px
    // still leaves over 80, well clear of the folding limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->FindShader->height() > 100; }));
    const int x = bar->mapTo(base, QPoint(bar->width() / 2, 0)).x();
    const auto barMiddle = [&] { return bar->mapTo(base, QPoint(bar->width() / 2, bar->height() / 2)).y(); };
    // Turns a fixed point of the base into the bar's own coordinates at the moment of the call.
    // The bar moves during the drag, so an offset worked out once would drift along with it.
    const auto at = [&](int y) { return bar->mapFrom(base, QPoint(x, y)); };
    const auto moveTo = [&](int y) { QTest::mouseMove(bar, at(y)); };

    // Pressing at the middle of the bar makes the later distances plain offsets from this point.
    // The panel's height is measured here because the folding position depends on it.
    int start = barMiddle();
    const int open = f->FindShader->height();
    QTest::mousePress(bar, Qt::LeftButton, {}, at(start));
    moveTo(start + 20);
    EXPECT_FALSE(bar->IsMinimized()) << "a short drag down";
    EXPECT_GT(f->FindShader->height(), 30);
    // With a panel of 200 px this moves the bar down by 180 and would leave 20, which is within
    // the 30 px limit, so the panel folds to 0 instead of staying at 20.
    moveTo(start + open - 20); // the panel 20 px high
    EXPECT_TRUE(bar->IsMinimized());
    EXPECT_EQ(f->FindShader->height(), 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at(start + open - 20));
    // Folding by dragging must also clear the show action, just as the button does, so that both
    // ways of hiding the panel agree.
    EXPECT_FALSE(f->ActionShowFind->isChecked());

    // Measured again because the folded bar now lies lower. From here 20 px up is still within the
    // limit and keeps the panel shut, while 40 px passes it and opens the panel during the same
    // drag, before the button is released.
    start = barMiddle();
    QTest::mousePress(bar, Qt::LeftButton, {}, at(start));
    moveTo(start - 20);
    EXPECT_TRUE(bar->IsMinimized()) << "20 px up";
    moveTo(start - 40);
    EXPECT_FALSE(bar->IsMinimized()) << "40 px up";
    EXPECT_GT(f->FindShader->height(), 40);
    EXPECT_LT(barMiddle(), start - 30) << "the bar follows";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at(start - 40));
    EXPECT_TRUE(f->ActionShowFind->isChecked());
    EXPECT_GT(f->FindShader->height(), 40);
}
