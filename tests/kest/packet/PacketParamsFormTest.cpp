// The packet editor driven with real mouse and key events: pulse entry and
// its validation, row actions, the period check, the file actions and every
// way of closing.
#include "packet/Packetparams.h"

#include "buttons/KelButton.h"
#include "controls/KelListView.h"
#include "core/HelpEvent.h"
#include "PromptScript.h"
#include "entry/KelNumEdit.h"
#include "packet/PacketFile.h"
#include "packet/PacketTestPulse.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using Torvel::PromptReply;
using Torvel::PromptRequest;
using Torvel::PromptScript;

namespace {

// Pulse i lasts i µs with a period of 10·i µs, so a row can be recognised by its duration after a
// move or a deletion. The row at index 0 has 1 µs, the one at index 5 has 6 µs, and the periods
// add up to 210 µs.
std::vector<SPulse> PacketFormSix() {
    std::vector<SPulse> six;
    for (int i = 1; i <= 6; ++i)
        six.push_back(PacketTestPulse(i * 1e-6, i * 1e-5));
    return six;
}

// Types into an editor; Enter validates.
void PacketFormType(TKelNumEdit* e, const QString& text, bool enter) {
    // The old text is selected so that the first typed key replaces it. Without enter the text
    // stays typed but not validated, a state that some tests need.
    e->Edit()->setFocus();
    e->Edit()->selectAll();
    QTest::keyClicks(e->Edit(), text);
    if (enter) {
        QTest::keyClick(e->Edit(), Qt::Key_Return);
        // Checked here so that each test that types with Enter also shows that the key did not
        // reach a button of the dialog.
        EXPECT_TRUE(e->window()->isVisible()) << "Enter closed the editor";
    }
}

// A click on row's duration cell (clear of its check box).
void PacketFormClickRow(TPacketParamsForm* f, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list itself. The x comes from the header's column 1, because the rectangle gives only
    // the row's height and place; sectionPosition leaves out scrolling, so the list must not be
    // scrolled sideways.
    QRect r = f->PacketLV->visualItemRect(f->PacketLV->Item(row));
    const int x = f->PacketLV->header()->sectionPosition(1) + 20;
    QTest::mouseClick(f->PacketLV->viewport(), Qt::LeftButton, mods, QPoint(x, r.center().y()));
}

void PacketFormClick(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// What goes into the editor and what comes out of it. Execute works on pulses, period and accepted
// directly, so after a run they hold the result, or the values passed in when the editor was left
// without accepting.
struct PacketFormRun {
    std::vector<SPulse> pulses;
    double period = 1e-3;
    bool accepted = false;
    std::vector<PromptRequest> prompts; // every box and file dialog asked, in order
};

// Opens the editor on pulses and period; work drives it while it is shown
// and must close it; answers answers the boxes and file dialogs it raises.
PacketFormRun RunPacketForm(std::vector<SPulse> pulses, double period,
                            const std::function<void(TPacketParamsForm*)>& work,
                            const std::vector<PromptReply>& answers = {}) {
    PacketFormRun run;
    run.pulses = std::move(pulses);
    run.period = period;
    // Declared outside the block so that it outlives the script, whose first reply refers to it.
    TPacketParamsForm form(nullptr);
    {
        PromptScript script;
        // Execute asks for the editor itself as the first prompt. This reply stands in for the
        // modal loop: it shows the form, lets work drive it and returns once work is done. Boxes
        // that work raises are asked while this reply is still running and take the answers queued
        // below.
        script.ReplyWith([&](const PromptRequest& r) {
            EXPECT_EQ(r.dialog, &form);
            form.show();
            // Clicks and focus need a window that is really on the screen.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            work(&form);
            EXPECT_FALSE(form.isVisible()) << "the work left the editor open";
            // Hides the form even when the check above failed, so that Execute does not return
            // with the window still up.
            form.hide();
            return PromptReply{};
        });
        // Queued in the order in which the prompts are expected. A file action that fails takes
        // two of them: the file dialog, then the error box.
        for (const PromptReply& a : answers)
            script.ReplyWith([a](const PromptRequest&) { return a; });
        form.Execute(run.pulses, run.period, 2e-8, run.accepted);
        run.prompts = script.Requests();
        // The first request is the editor itself; without it the list holds just what work caused.
        run.prompts.erase(run.prompts.begin());
        // An answer left over means that an expected box or file dialog never came.
        EXPECT_EQ(script.Unanswered(), 0);
    }
    return run;
}

// The answer to a message box is the button alone.
PromptReply PacketFormAnswer(int button) {
    PromptReply r;
    r.result = button;
    return r;
}

// The answer to a file dialog: the chosen path, with 1, the value of QDialog::Accepted, as the
// result.
PromptReply PacketFormFile(const QString& path) {
    PromptReply r;
    r.files << path;
    r.result = 1;
    return r;
}

// Joins caption and text so that one comparison covers both. A file dialog is expected to have no
// text, so it shows as its caption followed by a colon and a blank.
std::vector<QString> PacketFormTexts(const std::vector<PromptRequest>& prompts) {
    std::vector<QString> texts;
    for (const PromptRequest& r : prompts)
        texts.push_back(r.caption + QStringLiteral(": ") + r.text);
    return texts;
}

} // namespace

// A period equal to the duration gives a ratio of 1. While that period is only typed, the pulse
// counts as invalid and adding it raises a box; after Enter has validated it, the same numbers are
// taken.
TEST(PacketParamsForm, TypedRatioOneIsRefusedUntilValidated) {
    const PacketFormRun run =
        RunPacketForm({}, 1e-3,
                      [](TPacketParamsForm* f) {
                          PacketFormType(f->TauEdit, QStringLiteral("2"), true); // 2 us, validated
                          EXPECT_DOUBLE_EQ(f->TauEdit->GetValue(), 2e-6);
                          PacketFormType(f->PeriodEdit, QStringLiteral("2"), false); // 2 us typed only
                          // The duration is validated at 2 µs and the period's 2 is still bare
                          // text, so the pulse as a whole is not yet valid.
                          EXPECT_TRUE(f->PulseInvalid());
                          // Insert adds without leaving the editor, so nothing validates first.
                          QTest::keyClick(f->PeriodEdit->Edit(), Qt::Key_Insert);
                          // Insert has raised the box, which took the one scripted answer, and no
                          // row was added.
                          EXPECT_TRUE(f->Pulses().empty());
                          QTest::keyClick(f->PeriodEdit->Edit(), Qt::Key_Return);
                          EXPECT_TRUE(f->isVisible());
                          EXPECT_FALSE(f->PulseInvalid());
                          // Validating the period works out the ratio again: 2 µs / 2 µs = 1.
                          EXPECT_DOUBLE_EQ(f->QEdit->GetValue(), 1);
                          PacketFormClick(f->AddLineB);
                          // A fatal check leaves just this lambda, not the test. RunPacketForm
                          // then reports that the editor was left open and hides it.
                          ASSERT_EQ(f->Pulses().size(), 1u);
                          EXPECT_DOUBLE_EQ(f->Pulses()[0].Tau, 2e-6);
                          EXPECT_DOUBLE_EQ(f->Pulses()[0].Period, 2e-6);
                          EXPECT_DOUBLE_EQ(f->Pulses()[0].Q, 1);
                          PacketFormClick(f->OkButton);
                      },
                      {PacketFormAnswer(Torvel::pbOK)});
    // One box in all, from Insert: the later click on "+" and OK must raise none.
    EXPECT_EQ(PacketFormTexts(run.prompts), std::vector<QString>{"Ошибка: Параметры импульса некорректны"});
    EXPECT_TRUE(run.accepted);
    ASSERT_EQ(run.pulses.size(), 1u);
}

// With a duration of 1 µs, a typed period of 0.5 µs is raised to 1 µs on Enter instead of being
// refused, and the ratio follows as 1. No answers are scripted, so neither the correction nor
// Cancel may raise a box.
TEST(PacketParamsForm, ValidatedPeriodBelowTheDurationBecomesTheDuration) {
    RunPacketForm({}, 1e-3, [](TPacketParamsForm* f) {
        PacketFormType(f->TauEdit, QStringLiteral("1"), true);
        PacketFormType(f->PeriodEdit, QStringLiteral("0.5"), true);
        EXPECT_DOUBLE_EQ(f->PeriodEdit->GetValue(), 1e-6);
        EXPECT_DOUBLE_EQ(f->QEdit->GetValue(), 1);
        PacketFormClick(f->CancelButton);
    });
}

// After a deletion the selection goes to the index of the highest removed row, or to the last row
// when that index no longer exists. Removing indexes 1 and 3 of six leaves 0 to 3, so 3 is
// selected; removing 5 leaves 0 to 4, so 4 is; removing all leaves nothing to select.
TEST(PacketParamsForm, DeletingSelectsTheRowAtTheHighestRemovedPlace) {
    const struct {
        const char* name;
        std::vector<int> rows; // clicked with Ctrl, then Delete in the list
        int wantSelected;      // -1 none
        size_t wantLeft;
    } cases[] = {
        {"rows 2 and 4 of six", {1, 3}, 3, 4},
        {"the last row", {5}, 4, 5},
        {"every row", {0, 1, 2, 3, 4, 5}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunPacketForm(PacketFormSix(), 1e-3,
                      [&](TPacketParamsForm* f) {
                          // Ctrl adds a row to the selection; a plain click would drop the rows
                          // clicked before it.
                          for (int row : c.rows)
                              PacketFormClickRow(f, row, Qt::ControlModifier);
                          QTest::keyClick(f->PacketLV, Qt::Key_Delete);
                          EXPECT_EQ(f->Pulses().size(), c.wantLeft);
                          // The list on screen and the packet behind it must have shrunk by the
                          // same number.
                          EXPECT_EQ(f->PacketLV->ItemCount(), int(c.wantLeft));
                          // Collects the selected rows instead of testing the wanted one, so that
                          // a row wrongly left selected fails too.
                          std::vector<int> selected;
                          for (int i = 0; i < f->PacketLV->ItemCount(); ++i)
                              if (f->PacketLV->Selected(i))
                                  selected.push_back(i);
                          EXPECT_EQ(selected, c.wantSelected < 0 ? std::vector<int>{}
                                                                 : std::vector<int>{c.wantSelected});
                          // The first column is the row's place, counted from 1, so the rows after
                          // a removed one have to be renumbered.
                          for (int i = 0; i < f->PacketLV->ItemCount(); ++i)
                              EXPECT_EQ(f->PacketLV->Item(i)->text(0), QString::number(i + 1));
                          QTest::keyClick(f, Qt::Key_Escape); // asks; answered No
                      },
                      {PacketFormAnswer(Torvel::pbNo)});
    }
}

// A move that is impossible must leave both the order and the changed mark alone, since the mark
// decides whether closing asks.
TEST(PacketParamsForm, UpOnTheFirstAndDownOnTheLastDoNothing) {
    const PacketFormRun run = RunPacketForm(PacketFormSix(), 1e-3, [](TPacketParamsForm* f) {
        PacketFormClickRow(f, 0);
        PacketFormClick(f->UpLineB);
        PacketFormClickRow(f, 5);
        PacketFormClick(f->DowmLineB);
        // Checked before the real move below, which sets the mark.
        EXPECT_FALSE(f->Modified());
        EXPECT_DOUBLE_EQ(f->Pulses()[0].Tau, 1e-6);
        // Down on row 5 moves it to 6, still selected there.
        PacketFormClickRow(f, 4);
        PacketFormClick(f->DowmLineB);
        // The pulse at index 4, of 5 µs, has changed places with the 6 µs one below it. That is
        // why index 4 of the accepted packet is expected to hold 6 µs.
        EXPECT_DOUBLE_EQ(f->Pulses()[5].Tau, 5e-6);
        EXPECT_TRUE(f->PacketLV->Selected(5));
        EXPECT_EQ(f->PacketLV->Item(5)->text(1), QString::fromUtf8("5 мкс"));
        PacketFormClick(f->OkButton);
    });
    EXPECT_TRUE(run.accepted);
    EXPECT_DOUBLE_EQ(run.pulses[4].Tau, 6e-6);
}

// The two periods add up to 5 + 10 = 15 µs, while the packet is opened with a repetition period of
// 10 µs. The editor must show this from the start, before anything is typed.
TEST(PacketParamsForm, ShortPeriodIsShownAndBlocksOk) {
    const PacketFormRun run = RunPacketForm(
        {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)}, 1e-5,
        [](TPacketParamsForm* f) {
            EXPECT_EQ(f->StatusPanels[0]->text(), QString::fromUtf8("Общая длительность пачки: 15 мкс"));
            EXPECT_EQ(f->StatusPanels[1]->text(),
                      QString::fromUtf8("Период повторения меньше общей длительности пачки"));
            EXPECT_EQ(f->PeriodPacketEdit->ComponentState(), csError);
            EXPECT_EQ(f->PacketLV->Item(0)->text(1), QString::fromUtf8("1 мкс"));
            // OK raises the error box, which takes the scripted answer, and the editor stays open
            // for a correction.
            PacketFormClick(f->OkButton);
            EXPECT_TRUE(f->isVisible());
            // A period equal to the total is enough: 15 µs against 15 µs clears the warning and
            // the error state.
            PacketFormType(f->PeriodPacketEdit, QStringLiteral("15"), true);
            EXPECT_TRUE(f->StatusPanels[1]->text().isEmpty());
            EXPECT_EQ(f->PeriodPacketEdit->ComponentState(), csNormal);
            PacketFormClick(f->OkButton);
        },
        {PacketFormAnswer(Torvel::pbOK)});
    // The second click on OK adds no box.
    EXPECT_EQ(PacketFormTexts(run.prompts),
              std::vector<QString>{"Ошибка: Период повторения пачки меньше общей длительности пачки"});
    EXPECT_TRUE(run.accepted);
    EXPECT_DOUBLE_EQ(run.period, 15e-6);
}

// A prefix letter that gives the typed number another unit changes the
// value, not the text: the period is checked again all the same.
TEST(PacketParamsForm, APrefixLetterThatChangesTheUnitOnlyChecksThePeriodAgain) {
    // The total is 15 µs in each case. With 40 ns opened and "20u" typed, the 20 typed first reads
    // as 20 ns and the letter makes it 20 µs, with the digits unchanged. A check that ran just
    // when the text changes would keep the verdict for 20 ns.
    const struct {
        double opened; // the packet period the editor opens with; the pulses take 15 µs
        const char* typed;
        double period;
        bool tooShort;
    } cases[] = {
        {4e-8, "20u", 20e-6, false}, // 20 нс, then 20 мкс
        {1e-3, "10u", 10e-6, true},  // 10 мс, then 10 мкс
        {4e-8, "20m", 20e-3, false}, // 20 нс, then 20 мс
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const PacketFormRun run = RunPacketForm(
            {PacketTestPulse(1e-6, 5e-6), PacketTestPulse(2e-6, 1e-5)}, c.opened,
            [&](TPacketParamsForm* f) {
                // Enter follows the prefix letter here as well, so the value has been through both
                // before it is compared.
                PacketFormType(f->PeriodPacketEdit, QString::fromLatin1(c.typed), true);
                EXPECT_DOUBLE_EQ(f->PeriodPacketEdit->GetValue(), c.period);
                EXPECT_EQ(f->PeriodPacketEdit->ComponentState(), c.tooShort ? csError : csNormal);
                EXPECT_EQ(f->StatusPanels[1]->text(),
                          c.tooShort ? QString::fromUtf8("Период повторения меньше общей длительности пачки")
                                     : QString());
                // With a sufficient period this closes the editor. With a short one it raises the
                // error box and the editor stays, so the test has to leave by Cancel, which asks
                // about the changed period.
                PacketFormClick(f->OkButton);
                if (f->isVisible())
                    PacketFormClick(f->CancelButton); // asks; answered No
            },
            c.tooShort
                ? std::vector<PromptReply>{PacketFormAnswer(Torvel::pbOK), PacketFormAnswer(Torvel::pbNo)}
                : std::vector<PromptReply>{});
        EXPECT_EQ(run.accepted, !c.tooShort);
        // The period is compared just for an accepted run, where the editor hands its value back.
        if (!c.tooShort) {
            EXPECT_DOUBLE_EQ(run.period, c.period);
        }
    }
}

// Cancel on a changed packet asks whether to apply the changes: Yes goes through the same period
// check as OK, No leaves without them, and Cancel returns to the editor.
TEST(PacketParamsForm, ClosingWithChangesAsks) {
    const QString question = QString::fromUtf8("Внимание: Список был изменен. Применить изменения?");
    const QString tooShort =
        QString::fromUtf8("Ошибка: Период повторения пачки меньше общей длительности пачки");
    // The answers are given in the order of the boxes, and wantTexts names those same boxes. One
    // click can use up more than one answer.
    const struct {
        const char* name;
        double period;
        std::vector<int> answers;
        bool wantAccepted;
        std::vector<QString> wantTexts;
    } cases[] = {
        {"yes with a sufficient period accepts", 1e-3, {Torvel::pbYes}, true, {question}},
        {"no discards", 1e-3, {Torvel::pbNo}, false, {question}},
        {"cancel stays, then no", 1e-3, {Torvel::pbCancel, Torvel::pbNo}, false, {question, question}},
        {"yes with a short period stays, then no",
         1e-6,
         {Torvel::pbYes, Torvel::pbOK, Torvel::pbNo},
         false,
         {question, tooShort, question}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PromptReply> answers;
        for (int a : c.answers)
            answers.push_back(PacketFormAnswer(a));
        const PacketFormRun run = RunPacketForm(
            {}, c.period,
            [&](TPacketParamsForm* f) {
                // Adding a pulse sets the changed mark. Its period of 10 µs fits into 1 ms but not
                // into 1 µs, which makes the last case too short.
                PacketFormClick(f->AddLineB); // the default pulse, 10 us
                // The number of answers is an upper bound for the clicks; the loop ends as soon as
                // the editor has closed. In the last case the first click takes Yes and the OK of
                // the error box, the second takes No, so two clicks use three answers.
                for (size_t i = 0; i < c.answers.size() && f->isVisible(); ++i)
                    PacketFormClick(f->CancelButton);
            },
            answers);
        EXPECT_EQ(PacketFormTexts(run.prompts), c.wantTexts);
        EXPECT_EQ(run.accepted, c.wantAccepted);
        // The run starts without pulses, so a discarded change has to leave it empty.
        EXPECT_EQ(run.pulses.size(), c.wantAccepted ? 1u : 0u);
    }
}

// New would throw away unsaved rows, so it asks first. Cancel must keep the seven rows and the
// mark, and the mark is what makes Escape ask afterwards; No then leaves the caller's six pulses
// untouched.
TEST(PacketParamsForm, NewWithChangesAsksAndCancelKeepsTheMark) {
    const PacketFormRun run =
        RunPacketForm(PacketFormSix(), 1e-3,
                      [](TPacketParamsForm* f) {
                          PacketFormClick(f->AddLineB);
                          PacketFormClick(f->NewB);
                          EXPECT_EQ(f->Pulses().size(), 7u);
                          EXPECT_TRUE(f->Modified());
                          QTest::keyClick(f, Qt::Key_Escape);
                      },
                      {PacketFormAnswer(Torvel::pbCancel), PacketFormAnswer(Torvel::pbNo)});
    EXPECT_EQ(PacketFormTexts(run.prompts),
              (std::vector<QString>{"Внимание: Все несохраненные данные будут стерты!\nПродолжить?",
                                    "Внимание: Список был изменен. Применить изменения?"}));
    EXPECT_FALSE(run.accepted);
    EXPECT_EQ(run.pulses.size(), 6u);
}

// One session through the file buttons: a good file appended, a path that does not exist, and a
// save into a folder that does not exist. A failure must change neither the rows nor the mark.
TEST(PacketParamsForm, FilesOpenAddAndFailures) {
    p9ktest::TempFolder dir;
    const QString file = QString::fromStdString(dir.File("two.ppl"));
    // The second pulse is off, which shows below as an unchecked box in the last row.
    ASSERT_TRUE(p9ktest::WriteFile(file.toStdString(), "1e-06\t5e-06\t5\t1\r\n2e-06\t1e-05\t5\t0\r\n"));
    const QString missing = QString::fromStdString(dir.File("missing.ppl"));
    const QString unwritable = QString::fromStdString(dir.File("no/such/folder/x.ppl"));
    const PacketFormRun run =
        RunPacketForm(PacketFormSix(), 1e-3,
                      [](TPacketParamsForm* f) {
                          PacketFormClick(f->OpenAddB); // appends two, clears the mark
                          // Six rows of its own and two from the file.
                          EXPECT_EQ(f->PacketLV->ItemCount(), 8);
                          EXPECT_FALSE(f->PacketLV->Checked(7));
                          EXPECT_FALSE(f->Modified());
                          PacketFormClick(f->OpenB); // a missing file: the packet stays
                          EXPECT_EQ(f->Pulses().size(), 8u);
                          PacketFormClickRow(f, 0);
                          PacketFormClick(f->UpLineB); // nothing
                          // The click on the first row and Up changed nothing, so this second pair
                          // is what sets the mark. It puts the 2 µs pulse first, which the
                          // accepted packet is checked for at the end.
                          PacketFormClickRow(f, 1);
                          PacketFormClick(f->UpLineB);
                          EXPECT_TRUE(f->Modified());
                          PacketFormClick(f->SaveB); // cannot be written: the mark stays
                          EXPECT_TRUE(f->Modified());
                          PacketFormClick(f->OkButton);
                      },
                      {PacketFormFile(file), PacketFormFile(missing), PacketFormAnswer(Torvel::pbOK),
                       PacketFormFile(unwritable), PacketFormAnswer(Torvel::pbOK)});
    const std::vector<QString> texts = PacketFormTexts(run.prompts);
    // Five prompts: the dialog of the good file, the dialog and the error of the failed open, the
    // dialog and the error of the failed save. The count is fatal because the texts are then read
    // by index.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], QString::fromUtf8("Открыть файл списка: "));
    // Each failure names the file and the system's reason.
    EXPECT_EQ(texts[2], QString::fromUtf8("Ошибка: Не удалось открыть файл списка.\n") +
                            QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(": ") + missing);
    EXPECT_EQ(texts[3], QString::fromUtf8("Сохранить файл списка: "));
    EXPECT_TRUE(texts[4].startsWith(QString::fromUtf8("Ошибка: Не удалось сохранить файл списка.\n") +
                                    QString::fromLocal8Bit(std::strerror(ENOENT)) + QStringLiteral(": ")))
        << texts[4].toStdString();
    // The message may name either the folder or the file itself as what could not be reached, so
    // both endings are accepted.
    EXPECT_TRUE(texts[4].endsWith(QFileInfo(unwritable).absolutePath()) || texts[4].endsWith(unwritable))
        << texts[4].toStdString();
    EXPECT_TRUE(run.accepted);
    ASSERT_EQ(run.pulses.size(), 8u);
    EXPECT_DOUBLE_EQ(run.pulses[0].Tau, 2e-6);
    // A failed save leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

// A FIFO or a device opened or saved over is refused with a box that names
// it and says it is no regular file (not "invalid argument"), and the packet
// stays as it was.
TEST(PacketParamsForm, AFifoOrADeviceIsRefusedAsNoRegularFile) {
    // Opening a FIFO for reading waits until a writer comes, and /dev/zero never ends, so an
    // editor that simply read them would hang. Both have to be refused before any content is read.
    p9ktest::TempFolder dir;
    const QString fifo = QString::fromStdString(dir.File("fifo.ppl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = QString::fromStdString(dir.File("zero.ppl"));
    // A link, so that the case also covers a regular-looking name that leads to a device.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    for (const QString& file : {fifo, zero}) {
        SCOPED_TRACE(file.toStdString());
        const PacketFormRun run = RunPacketForm(PacketFormSix(), 1e-3,
                                                [](TPacketParamsForm* f) {
                                                    // The failed open and the failed save each take a
                                                    // file answer and an OK. Neither changes the packet,
                                                    // so the last click on OK closes the editor without
                                                    // a further box.
                                                    PacketFormClick(f->OpenB);
                                                    EXPECT_EQ(f->PacketLV->ItemCount(), 6);
                                                    PacketFormClick(f->SaveB);
                                                    PacketFormClick(f->OkButton);
                                                },
                                                {PacketFormFile(file), PacketFormAnswer(Torvel::pbOK),
                                                 PacketFormFile(file), PacketFormAnswer(Torvel::pbOK)});
        const std::vector<QString> texts = PacketFormTexts(run.prompts);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[1],
                  QString::fromUtf8("Ошибка: Не удалось открыть файл списка.\nЭто не обычный файл: ") + file);
        // A save through a link names the device it would have written.
        const QString written = QFileInfo(file).isSymLink() ? QFileInfo(file).symLinkTarget() : file;
        EXPECT_EQ(texts[3],
                  QString::fromUtf8("Ошибка: Не удалось сохранить файл списка.\nЭто не обычный файл: ") +
                      written);
        EXPECT_EQ(run.pulses.size(), 6u);
    }
}

// A file may hold anything; what the editor shows it must hold within its own
// limits, as it would be sent: a file with a pulse outside them, or that is
// no text, is refused whole, the line named, and the packet stays.
TEST(PacketParamsForm, AFileOutsideTheEditorsLimitsIsRefusedWhole) {
    p9ktest::TempFolder dir;
    const std::string good = "1e-06\t5e-06\t5\t1\r\n";
    const struct {
        const char* name;
        // A std::string, because the binary case holds zero bytes: its length of 10 is given,
        // where a plain literal would end at the first zero. The literal is also split after \x7f,
        // since the E that follows would otherwise be read as another hex digit.
        std::string text;
        const char* message; // nullptr: taken
    } cases[] = {
        {"negative times", good + "-1e-06 -2e-06 2 1\r\n",
         "Ошибка: Файл списка не загружен: значения в строке 2 вне допустимых пределов."},
        {"duration under the least", good + "\r\n1e-09\t5e-06\t5000\t1\r\n",
         "Ошибка: Файл списка не загружен: значения в строке 3 вне допустимых пределов."},
        {"period over 40 s", "1e-06\t41\t4.1e7\t1\r\n" + good,
         "Ошибка: Файл списка не загружен: значения в строке 1 вне допустимых пределов."},
        {"period under the duration", "2e-06\t1e-06\t0.5\t1\r\n",
         "Ошибка: Файл списка не загружен: значения в строке 1 вне допустимых пределов."},
        {"a header line reads as zeros", "Длительность\tПериод\r\n" + good,
         "Ошибка: Файл списка не загружен: значения в строке 1 вне допустимых пределов."},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             good,
         "Ошибка: Файл списка не загружен: это не текстовый файл."},
        {"at the limits", "2e-08\t4e-08\t2\t1\r\n40\t40\t1\t0\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromStdString(dir.File("packet.ppl"));
        ASSERT_TRUE(p9ktest::WriteFile(file.toStdString(), c.text));
        // A refused file raises an error box after the file dialog, an accepted one raises nothing
        // more.
        const std::vector<PromptReply> answers =
            c.message ? std::vector<PromptReply>{PacketFormFile(file), PacketFormAnswer(Torvel::pbOK)}
                      : std::vector<PromptReply>{PacketFormFile(file)};
        const PacketFormRun run = RunPacketForm(
            PacketFormSix(), 1e-3,
            [&](TPacketParamsForm* f) {
                PacketFormClick(f->OpenB);
                // Open replaces the rows, so the accepted file leaves its own two and not eight.
                EXPECT_EQ(f->PacketLV->ItemCount(), c.message ? 6 : 2);
                PacketFormClick(f->OkButton);
            },
            answers);
        const std::vector<QString> texts = PacketFormTexts(run.prompts);
        ASSERT_EQ(texts.size(), c.message ? 2u : 1u);
        if (c.message) {
            // The file's path stands on a line of its own below the reason.
            EXPECT_EQ(texts[1], QString::fromUtf8(c.message) + QLatin1Char('\n') + file);
        }
        EXPECT_TRUE(run.accepted);
        // What the main window would send: every pulse within the limits.
        for (const SPulse& p : run.pulses) {
            EXPECT_GE(p.Tau, 2e-8);
            EXPECT_LE(p.Tau, 40);
            // The period is held against the duration of the same pulse. Equal values pass, as in
            // the accepted file's pulse of 40 s and 40 s.
            EXPECT_GE(p.Period, p.Tau);
            EXPECT_LE(p.Period, 40);
        }
        EXPECT_EQ(run.pulses.size(), c.message ? 6u : 2u);
    }
}

// The instrument takes at most 2047 pulses in a train: neither Open, nor
// Open and add onto the pulses kept, nor Add makes a longer packet. A file
// that would is refused whole with its name, the rows and the mark as they
// were.
TEST(PacketParamsForm, APacketStaysWithinTheInstrumentsTrain) {
    // The sizes sit on both sides of the limit with six rows in the editor: 2048 is too long
    // alone, 6 + 2042 = 2048 is too long when added, and 6 + 2041 = 2047 just fits.
    p9ktest::TempFolder dir;
    const auto file = [&](const char* name, int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += "1e-06\t2e-06\t2\t1\r\n";
        const QString path = QString::fromStdString(dir.File(name));
        EXPECT_TRUE(p9ktest::WriteFile(path.toStdString(), text));
        return path;
    };
    const QString over = file("over.ppl", 2048), overWhenAdded = file("2042.ppl", 2042),
                  fits = file("2041.ppl", 2041);
    // The period is 1 s here and not the 1 ms of most tests: 2041 pulses of 2 µs and the first six
    // with 210 µs make about 4.3 ms, and OK would refuse a shorter period.
    const PacketFormRun run =
        RunPacketForm(PacketFormSix(), 1,
                      [](TPacketParamsForm* f) {
                          PacketFormClick(f->OpenB);
                          EXPECT_EQ(f->PacketLV->ItemCount(), 6);
                          PacketFormClick(f->OpenAddB);
                          EXPECT_EQ(f->PacketLV->ItemCount(), 6);
                          PacketFormClick(f->OpenAddB);
                          EXPECT_EQ(f->PacketLV->ItemCount(), 2047);
                          // The mark was clear before and a successful open leaves it clear, so
                          // the next check can tell whether the refused "+" sets it.
                          EXPECT_FALSE(f->Modified());
                          // The packet is full, so "+" raises its own box, without a file name,
                          // and adds nothing.
                          PacketFormClick(f->AddLineB);
                          EXPECT_EQ(f->PacketLV->ItemCount(), 2047);
                          EXPECT_EQ(f->Pulses().size(), 2047u);
                          EXPECT_FALSE(f->Modified());
                          PacketFormClick(f->OkButton);
                      },
                      {PacketFormFile(over), PacketFormAnswer(Torvel::pbOK), PacketFormFile(overWhenAdded),
                       PacketFormAnswer(Torvel::pbOK), PacketFormFile(fits), PacketFormAnswer(Torvel::pbOK)});
    const std::vector<QString> texts = PacketFormTexts(run.prompts);
    const QString refused =
        QString::fromUtf8("Ошибка: Файл списка не загружен: в пачке не может быть больше 2047 импульсов.\n");
    // The whole list is compared, so a box too many fails as well as a wrong text. The file that
    // fits shows just its dialog.
    EXPECT_EQ(texts, (std::vector<QString>{
                         QString::fromUtf8("Открыть файл списка: "), refused + over,
                         QString::fromUtf8("Открыть файл списка: "), refused + overWhenAdded,
                         QString::fromUtf8("Открыть файл списка: "),
                         QString::fromUtf8("Ошибка: В пачке не может быть больше 2047 импульсов.")}));
    EXPECT_TRUE(run.accepted);
    EXPECT_EQ(run.pulses.size(), 2047u);
}

// A name typed without ".ppl" names the file the save replaces: the dialog
// asks about it before anything is written, and No leaves it as it was.
TEST(PacketParamsForm, SavingOverANameTypedWithoutSuffixAsksFirst) {
    // The save dialog is really run here instead of being answered with a path, because the
    // question about replacing the file comes from that dialog. RunPacketForm takes just ready
    // replies, so the test sets up its own script.
    p9ktest::TempFolder dir;
    const std::string keep = dir.File("keep.ppl");
    ASSERT_TRUE(p9ktest::WriteFile(keep, "ORIG\r\n"));
    const QString folder = QString::fromStdString(dir.Path());
    // No has to come first: it needs the original content still in the file, which the Yes run
    // then replaces.
    for (const int button : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        SCOPED_TRACE(button == QMessageBox::No ? "No" : "Yes");
        TPacketParamsForm form(nullptr);
        QStringList questions;
        std::vector<SPulse> pulses = PacketFormSix();
        double period = 1;
        bool accepted = false;
        PromptScript script;
        // Takes the place of the editor's modal loop, as in RunPacketForm. Cancel closes without a
        // question, because the packet was not changed.
        script.ReplyWith([&](const PromptRequest&) {
            form.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            PacketFormClick(form.SaveB);
            PacketFormClick(form.CancelButton);
            return PromptReply{};
        });
        // Answers the prompt raised by SaveB: the name "keep" is typed in the test's folder, and
        // the question about the existing file gets the button of this round.
        script.ReplyWith([&](const PromptRequest& r) {
            const p9ktest::SSaveDialogRun run =
                p9ktest::RunSaveDialog(r, folder, QStringLiteral("keep"), button);
            questions = run.questions;
            return run.reply;
        });
        form.Execute(pulses, period, 2e-8, accepted);
        // Fatal, because the first question is read next; with none asked there would be nothing
        // to index.
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(QStringLiteral("keep.ppl"))) << questions[0].toStdString();
        EXPECT_EQ(p9ktest::ReadFile(keep), button == QMessageBox::No
                                               ? std::string("ORIG\r\n")
                                               : KestPacket::WritePacketText(PacketFormSix()));
        // The suffix is added once, and the question names the very file that is written.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/keep.ppl.ppl")));
        // The folder must hold that one file afterwards, so a temporary file left by the save
        // would fail here.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("keep.ppl")});
    }
}

TEST(PacketParamsForm, F1AsksForContext77) {
    std::vector<intptr_t> asked;
    // The handler is set for the whole application and writes into a local vector, so it must be
    // taken away again before the test ends. Otherwise a later F1 would write into a vector that
    // no longer exists.
    Torvel::SetApplicationHelpEvent([&](uint16_t, intptr_t data, bool&) {
        asked.push_back(data);
        return true;
    });
    RunPacketForm({}, 1e-3, [&](TPacketParamsForm* f) {
        f->PacketLV->setFocus();
        // F1 is pressed once in the list and once in the inner line of a number editor. Both have
        // to ask for the same context, so the help belongs to the dialog as a whole.
        QTest::keyClick(f->PacketLV, Qt::Key_F1);
        f->TauEdit->Edit()->setFocus();
        QTest::keyClick(f->TauEdit->Edit(), Qt::Key_F1);
        PacketFormClick(f->CancelButton);
    });
    Torvel::SetApplicationHelpEvent({});
    EXPECT_EQ(asked, (std::vector<intptr_t>{77, 77}));
}

TEST(PacketParamsForm, CheckBoxesAreTheEnabledFlagsOfTotalAndPacket) {
    const PacketFormRun run = RunPacketForm(PacketFormSix(), 1e-3, [](TPacketParamsForm* f) {
        // 10 + 20 + 30 + 40 + 50 + 60 = 210 µs. The total is made of the periods, not the
        // durations.
        EXPECT_EQ(f->StatusPanels[0]->text(), QString::fromUtf8("Общая длительность пачки: 210 мкс"));
        // Unchecking turns the pulses off but keeps the rows, so the total falls to 0 and the
        // packet counts as changed.
        f->DeselAllAction->trigger(); // "Снять выделение"
        EXPECT_EQ(f->StatusPanels[0]->text(), QString::fromUtf8("Общая длительность пачки: 0 мкс"));
        for (int i = 0; i < 6; ++i)
            EXPECT_FALSE(f->PacketLV->Checked(i));
        EXPECT_TRUE(f->Modified());
        // A click on row 3's check box turns its pulse (30 us) on.
        const QRect cell = f->PacketLV->visualItemRect(f->PacketLV->Item(2));
        // The point is measured from the item's left edge so that it meets the box in the first
        // column; a click further right would just select the row.
        QTest::mouseClick(f->PacketLV->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + 4 + 7, cell.center().y()));
        EXPECT_TRUE(f->PacketLV->Checked(2));
        EXPECT_EQ(f->StatusPanels[0]->text(), QString::fromUtf8("Общая длительность пачки: 30 мкс"));
        PacketFormClick(f->OkButton);
    });
    ASSERT_TRUE(run.accepted);
    // Index 2 is the row whose box was clicked; the flags leave the editor with the accepted
    // pulses.
    for (size_t i = 0; i < run.pulses.size(); ++i)
        EXPECT_EQ(run.pulses[i].Enabled, i == 2) << i;
    // Selecting every row again: all on.
    const PacketFormRun again = RunPacketForm(run.pulses, 1e-3, [](TPacketParamsForm* f) {
        // This editor was opened on the result of the first, with one pulse on. The total has to
        // return to 210 µs, which still fits into the period of 1 ms, so OK raises no box.
        f->SelAllAction->trigger(); // "Выделить все"
        EXPECT_EQ(f->StatusPanels[0]->text(), QString::fromUtf8("Общая длительность пачки: 210 мкс"));
        PacketFormClick(f->OkButton);
    });
    for (const SPulse& p : again.pulses)
        EXPECT_TRUE(p.Enabled);
}

// Tab walks the editor in reading order: the file buttons, the list, the
// pulse's values, "+" and the other row buttons beside them, the burst
// period, OK and Отмена, then round again; controls that are off are passed.
TEST(PacketParamsForm, TabWalksTheEditorInReadingOrder) {
    // Kept outside the lambda so that the comparison can run after the editor has closed.
    std::vector<QString> walked, expected;
    RunPacketForm(PacketFormSix(), 1e-3, [&](TPacketParamsForm* f) {
        // The expected order, with names for the failure message. The test leaves out controls
        // that cannot take the focus at the moment, so the list may name them all.
        const std::vector<std::pair<QWidget*, const char*>> reading = {{f->NewB, "new"},
                                                                       {f->OpenB, "open"},
                                                                       {f->OpenAddB, "open and add"},
                                                                       {f->SaveB, "save"},
                                                                       {f->PacketLV, "list"},
                                                                       {f->TauEdit, "duration"},
                                                                       {f->PeriodEdit, "period"},
                                                                       {f->QEdit, "ratio"},
                                                                       {f->AddLineB, "+"},
                                                                       {f->EditLineB, "edit"},
                                                                       {f->DelLineB, "delete"},
                                                                       {f->UpLineB, "up"},
                                                                       {f->DowmLineB, "down"},
                                                                       {f->PeriodPacketEdit, "burst period"},
                                                                       {f->OkButton, "OK"},
                                                                       {f->CancelButton, "cancel"}};
        // The focus may sit on a widget inside a control, such as the inner line of a number
        // editor, so the search climbs from the focused widget through its parents to a listed
        // control. A "?" in the result is a stop at something not listed.
        auto name = [&](const QWidget* w) {
            for (; w; w = w->parentWidget())
                for (const auto& [control, n] : reading)
                    if (control == w)
                        return QString::fromLatin1(n);
            return QStringLiteral("?");
        };
        PacketFormClickRow(f, 0);
        ASSERT_TRUE(f->PacketLV->hasFocus());
        // From the list round to it again.
        for (int i = 0; i < 40; ++i) {
            // Noted before Tab is pressed, so the list comes first and is not added again when the
            // walk returns to it. Forty steps are the bound in case the focus never comes back.
            walked.push_back(name(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (f->PacketLV->hasFocus())
                break;
        }
        std::vector<QString> reachable;
        // The same controls filtered by their present state: hidden ones, disabled ones and those
        // that Tab does not stop at are skipped.
        for (const auto& [control, n] : reading)
            if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
                reachable.push_back(QString::fromLatin1(n));
        // The walk starts at the list and not at the first button, so the expected order is turned
        // round to match: from the list to the end, then from the beginning up to the list.
        const auto list = std::find(reachable.begin(), reachable.end(), QStringLiteral("list"));
        expected.assign(list, reachable.end());
        expected.insert(expected.end(), reachable.begin(), list);
        PacketFormClick(f->CancelButton);
    });
    // Joined into one text so that a failure prints both orders in readable form.
    auto joined = [](const std::vector<QString>& v) {
        QStringList l(v.begin(), v.end());
        return l.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(joined(walked), joined(expected));
    // Guards against a pass without substance: if most controls were off, both orders could be
    // equal and very short.
    EXPECT_GE(walked.size(), 9u);
}
