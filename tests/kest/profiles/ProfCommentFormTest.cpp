// The comment dialog: the hint's lines in the memo and its height, the hint
// panel hidden for a blank hint, Enter and Escape; the hint read in both
// themes, and the focus mark round it; on a screen too small for its hint,
// inside the screen with the hint scrolling; whole lines in the hint box,
// with a scroll bar when the hint is longer than the box.
#include "Contrast.h"
#include "FocusMark.h"
#include "XvfbServer.h"
#include "gui/ScreenFit.h"
#include "theme/KelShader.h"
#include "PromptScript.h"
#include "profiles/ProfCommentForm.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct ProfCommentRun {
    int result = 0;
    QString comment;
};

// Types the text key by key; a letter beyond ASCII as a keyboard of its
// script sends it, its key the letter's capital.
void ProfCommentType(QWidget* edit, const QString& typed) {
    for (const QChar c : typed) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

// Runs the dialog, typing the text and ending with the key.
ProfCommentRun ProfCommentExecute(TProfCommentForm& form, const QString& comment, const QString& hint,
                                  const QString& typed, Qt::Key key) {
    Torvel::PromptScript prompts;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        EXPECT_EQ(r.dialog, &form);
        form.show();
        QTest::keyClick(form.CommentEdit, Qt::Key_End); // the comment comes selected
        ProfCommentType(form.CommentEdit, typed);
        QTest::keyClick(form.CommentEdit, key);
        Torvel::PromptReply reply;
        reply.result = form.result();
        return reply;
    });
    ProfCommentRun run;
    run.comment = comment;
    run.result = form.Execute(run.comment, hint);
    return run;
}

// A line's height in the memo as shown: its caret's height.
int ProfCommentLineHeight(const QPlainTextEdit* memo) {
    return memo->cursorRect(QTextCursor(memo->document()->firstBlock())).height();
}

QStringList ProfCommentMemoLines(const TProfCommentForm& form) {
    QStringList lines;
    for (QTextBlock b = form.HintText->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

TEST(ProfCommentForm, HintLinesFillTheMemoAndSizeIt) {
    TProfCommentForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Комментарий"));
    const QString hint = QStringLiteral("\n  Режим: Фикс.;\nЧастота: 1 ГГц;\nКоррекция:\n    Баланс: 0 дБ;\n"
                                        "    Фаза: 0 град;\n\n");
    const ProfCommentRun run = ProfCommentExecute(form, QStringLiteral("x"), hint, QString(), Qt::Key_Return);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(ProfCommentMemoLines(form),
              (QStringList{QStringLiteral("Режим: Фикс.;"), QStringLiteral("Частота: 1 ГГц;"),
                           QStringLiteral("Коррекция:"), QStringLiteral("    Баланс: 0 дБ;"),
                           QStringLiteral("    Фаза: 0 град;")}));
    const QFontMetrics metrics(form.HintText->font());
    // Five lines as the memo lays them out (the font's ascent and descent
    // rounded as the layout rounds them, and its leading), and 5 pixels.
    EXPECT_EQ(form.HintText->viewport()->height(), 5 * ProfCommentLineHeight(form.HintText) + 5);
    EXPECT_FALSE(form.ProfileHintBase->isHidden());
    const int tall = form.height();

    // A line wider than the edit widens the dialog rather than being cut.
    const QString wide = QStringLiteral("Режим работы АРМ: Автоматический; Режим оптимизации АРМ: "
                                        "Сбалансированный; Полоса АРМ: Автоматический;");
    ProfCommentExecute(form, QString(), wide, QString(), Qt::Key_Return);
    EXPECT_GE(form.HintText->viewport()->width(), metrics.horizontalAdvance(wide));

    // Two lines: the dialog shrinks with the hint.
    ProfCommentExecute(form, QString(), QStringLiteral("a\nb"), QString(), Qt::Key_Return);
    EXPECT_EQ(ProfCommentMemoLines(form).size(), 2);
    EXPECT_LT(form.height(), tall);
}

TEST(ProfCommentForm, BlankHintHidesThePanel) {
    TProfCommentForm form(nullptr);
    for (const QString& hint : {QString(), QStringLiteral(" \n\t\n ")}) {
        ProfCommentExecute(form, QString(), hint, QString(), Qt::Key_Return);
        EXPECT_TRUE(form.ProfileHintBase->isHidden());
    }
}

// The comment field has the focus with the comment selected, so typing
// replaces it at once.
TEST(ProfCommentForm, OpensWithTheCommentSelectedInItsField) {
    TProfCommentForm form(nullptr);
    Torvel::PromptScript prompts;
    bool focused = false;
    QString selected;
    prompts.ReplyWith([&](const Torvel::PromptRequest&) {
        form.show();
        QApplication::setActiveWindow(&form);
        focused = QTest::qWaitForWindowActive(&form) && form.CommentEdit->hasFocus();
        selected = form.CommentEdit->selectedText();
        QTest::keyClicks(form.CommentEdit, QStringLiteral("CW 3G"));
        QTest::keyClick(form.CommentEdit, Qt::Key_Return);
        return Torvel::PromptReply{form.result(), {}, {}};
    });
    QString comment = QStringLiteral("proposed");
    EXPECT_EQ(form.Execute(comment, QString()), 1);
    EXPECT_TRUE(focused);
    EXPECT_EQ(selected, QStringLiteral("proposed"));
    EXPECT_EQ(comment, QStringLiteral("CW 3G"));
}

TEST(ProfCommentForm, EnterReturnsTheTextAsTypedAndEscapeKeepsTheComment) {
    TProfCommentForm form(nullptr);
    const struct {
        Qt::Key key;
        int result;
        const char* comment;
    } cases[] = {
        {Qt::Key_Return, 1, "old  new "}, {Qt::Key_Enter, 1, "old  new "}, {Qt::Key_Escape, 2, "old"}};
    for (const auto& c : cases) {
        const ProfCommentRun run = ProfCommentExecute(form, QStringLiteral("old"), QStringLiteral("h"),
                                                      QStringLiteral("  new "), c.key);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.comment, QString::fromUtf8(c.comment));
        EXPECT_FALSE(form.isVisible());
    }
}

// A comment as long as a profile list holds (128 KiB in UTF-8, so at most as
// many characters) comes back whole through the box; typing goes on up to
// that cap in UTF-8 bytes and no further, so the comment typed can always be
// saved. The box had cut every comment to 32,767 characters on OK.
TEST(ProfCommentForm, KeepsEveryCommentAListHoldsAndTypingStopsAtItsCap) {
    TProfCommentForm form(nullptr);
    constexpr qsizetype kCap = 128 * 1024;
    const QString longest(kCap, QLatin1Char('c'));
    const QString twoByte(kCap / 2, QChar(0x436)); // "ж", two bytes each
    const struct {
        const char* name;
        QString comment;
        QString typed;
        QString result;
    } cases[] = {
        {"the longest, as it was", longest, QString(), longest},
        {"typed behind a shorter one up to the cap", longest.left(kCap - 2), QStringLiteral("xyz"),
         longest.left(kCap - 2) + QStringLiteral("xy")},
        {"two-byte letters at the cap take no more", twoByte, QStringLiteral("жx"), twoByte},
        {"a two-byte letter that would pass the cap by a byte",
         twoByte.left(kCap / 2 - 1) + QStringLiteral("c"), QStringLiteral("жc"),
         twoByte.left(kCap / 2 - 1) + QStringLiteral("cc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfCommentRun run = ProfCommentExecute(form, c.comment, QString(), c.typed, Qt::Key_Return);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.comment.size(), c.result.size());
        EXPECT_TRUE(run.comment == c.result);
    }
}

// A hint of several lines, the last the longest, as a profile gives it.
const QString kProfCommentHint =
    QStringLiteral("Режим работы: Фикс. частота и мощность;\nЧастота: 1000 МГц;\nМощность: -10 дБм;\n"
                   "Значение электромеханического аттенюатора: Авто;\n"
                   "Режим работы АРМ: Вкл; Режим оптимизации АРМ: Нормальный; Полоса АРМ: Авто;");

// One dialog, made once as the program makes it, opened with the hint in
// the dark theme and then in the light one; check runs while it is open
// and active.
void ProfCommentInBothThemes(const std::function<void(TProfCommentForm&)>& check) {
    TKelAppStyler styler;
    ASSERT_EQ(SetStyleManager(&styler), 0);
    {
        TProfCommentForm form(nullptr);
        for (const EKelTheme theme : {ktDark, ktLight}) {
            SCOPED_TRACE(theme == ktDark ? "dark" : "light");
            ASSERT_EQ(SetKelTheme(theme), 0);
            Torvel::PromptScript prompts;
            prompts.ReplyWith([&](const Torvel::PromptRequest&) {
                form.show();
                QApplication::setActiveWindow(&form);
                EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
                check(form);
                return Torvel::PromptReply{2, {}, {}};
            });
            QString comment;
            EXPECT_EQ(form.Execute(comment, kProfCommentHint), 2);
        }
    }
    ResetStyleManager();
}

// The hint reads at 3:1 at least in both themes; in the light theme it is
// the designed grey (65, 65, 65) on the panel's light face. The dark theme's
// grey face had that grey on it at 2.8:1.
TEST(ProfCommentForm, HintReadsInBothThemes) {
    int shown = 0;
    ProfCommentInBothThemes([&shown](TProfCommentForm& form) {
        const QImage page = form.HintText->viewport()->grab().toImage();
        const double contrast = p9ktest::TextContrast(page, page.rect());
        EXPECT_GE(contrast, 3.0);
        const QRgb face = p9ktest::FaceColour(page, page.rect());
        if (p9ktest::Luminance(face) > 0.5) {
            EXPECT_EQ(form.HintText->palette().color(QPalette::Text), QColor(65, 65, 65));
            EXPECT_NEAR(contrast, p9ktest::Contrast(face, qRgb(65, 65, 65)), 0.01);
        }
        ++shown;
    });
    EXPECT_EQ(shown, 2);
}

// Tab from the comment line to the hint: the hint shows the focus plainly,
// and the mark goes round the text, changing none of its pixels (it had
// covered the first column of every line and the last line).
TEST(ProfCommentForm, TheFocusMarkGoesRoundTheHintNotOverIt) {
    ProfCommentInBothThemes([](TProfCommentForm& form) {
        ASSERT_TRUE(form.CommentEdit->hasFocus());
        p9ktest::FocusPictures pictures;
        pictures.unfocused = form.HintText->grab().toImage();
        QTest::keyClick(form.CommentEdit, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.HintText->hasFocus(); }));
        QApplication::processEvents();
        pictures.focused = form.HintText->grab().toImage();
        const int strong = p9ktest::StrongFocusPixels(pictures.unfocused, pictures.focused);
        EXPECT_TRUE(p9ktest::PlainFocusMark(strong, form.HintText->size())) << strong;
        EXPECT_EQ(p9ktest::CoveredTextPixels(pictures, form.HintText->viewport()->geometry()), 0);
        // The longest line whole beside the mark.
        EXPECT_GE(form.HintText->viewport()->width(),
                  QFontMetrics(form.HintText->font())
                      .horizontalAdvance(form.HintText->document()->lastBlock().text()));
    });
}

// The dialog's owner as a main window filling the screen's free area,
// windows kept on the screen as the program's application object does;
// returns that area, empty when the owner is not shown.
QRect ProfCommentOwnerOnTheScreen(QWidget& owner) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Torvel::KeepWindowsOnScreen();
    const QRect area = owner.screen()->availableGeometry();
    owner.setGeometry(area);
    owner.show();
    return QTest::qWaitForWindowExposed(&owner) ? area : QRect();
}

// Run by the test below on an X server's screen at a scale factor: the
// dialog opened over a main window that fills the screen, with a hint that
// fits, one taller than the screen, one wider and one both. Where it fits
// the hint box has its designed height (five lines and 5 px) and no scroll
// bar; where it does not, the dialog fills the screen's free area, less than a line, in that
// direction, lies inside it, and the hint's last and widest line is brought
// into sight by the End key and the scroll bar's clicks.
TEST(ProfCommentForm, InsideTheScreenWithTheHintInReach) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    QWidget owner;
    const QRect area = ProfCommentOwnerOnTheScreen(owner);
    ASSERT_FALSE(area.isEmpty());
    TProfCommentForm form(&owner);
    const QFontMetrics metrics(form.HintText->font());
    form.HintText->setPlainText(QStringLiteral("Частота"));
    const int lineHeight = ProfCommentLineHeight(form.HintText);
    const QString wide = QStringLiteral("Режим работы АРМ: Вкл; Режим оптимизации АРМ: Нормальный; ")
                             .repeated(area.width() / 200 + 2);
    ASSERT_GT(metrics.horizontalAdvance(wide), area.width());
    const struct {
        const char* name;
        int lines;
        bool tall, broad;
    } cases[] = {{"fits", 5, false, false},
                 {"taller", area.height() / lineHeight + 10, true, false},
                 {"wider", 5, false, true},
                 {"both", area.height() / lineHeight + 10, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        for (int i = 1; i < c.lines; ++i)
            lines << QStringLiteral("Частота %1: 1000 МГц;").arg(i);
        lines << (c.broad ? wide : QStringLiteral("Мощность: -10 дБм;"));
        Torvel::PromptScript prompts;
        prompts.ReplyWith([&](const Torvel::PromptRequest&) {
            form.show();
            QApplication::setActiveWindow(&form);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            const QRect frame = form.frameGeometry();
            EXPECT_TRUE(area.contains(frame))
                << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height() << " on "
                << area.width() << 'x' << area.height();
            EXPECT_EQ(p9ktest::XWindowOffScreen(form.winId()), "");
            QPlainTextEdit* box = form.HintText;
            EXPECT_EQ(box->verticalScrollBar()->isVisible(), c.tall);
            EXPECT_EQ(box->horizontalScrollBar()->isVisible(), c.broad);
            if (c.tall) {
                // As high as the area allows with whole lines in the box.
                EXPECT_LE(frame.height(), area.height());
                EXPECT_GT(frame.height(), area.height() - lineHeight);
            } else if (!c.broad) {
                EXPECT_EQ(box->viewport()->height(), c.lines * lineHeight + 5);
            }
            if (c.broad) {
                EXPECT_EQ(frame.width(), area.width());
            } else {
                EXPECT_GE(box->viewport()->width(), metrics.horizontalAdvance(lines.last()));
            }
            // To the hint's end: End scrolls it down, the bar's right end across.
            QTest::keyClick(form.CommentEdit, Qt::Key_Tab);
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
            QTest::keyClick(box, Qt::Key_End);
            QScrollBar* across = box->horizontalScrollBar();
            for (int click = 0; click < 1000 && across->isVisible() && across->value() < across->maximum();
                 ++click)
                QTest::mouseClick(across, Qt::LeftButton, {},
                                  QPoint(across->width() - 3, across->height() / 2));
            QApplication::processEvents();
            QTextCursor end(box->document());
            end.movePosition(QTextCursor::End);
            // The caret stands a pixel past the line's last glyph.
            const QRect caret = box->cursorRect(end).translated(-1, 0);
            EXPECT_TRUE(box->viewport()->rect().adjusted(0, 0, 1, 0).contains(caret))
                << caret.x() << ',' << caret.y() << ' ' << caret.width() << 'x' << caret.height() << " in "
                << box->viewport()->width() << 'x' << box->viewport()->height();
            QTest::keyClick(box, Qt::Key_Escape);
            EXPECT_FALSE(form.isVisible());
            return Torvel::PromptReply{form.result(), {}, {}};
        });
        QString comment;
        EXPECT_EQ(form.Execute(comment, lines.join(QLatin1Char('\n'))), 2);
    }
}

TEST(ProfCommentForm, OpensInsideTheScreenWithTheHintInReachOnAnXServer) {
    p9ktest::RunTestOnScreens(QStringLiteral("ProfCommentForm.InsideTheScreenWithTheHintInReach"),
                              {{"1600x1000x24", "2"}, {"1600x1000x24", "1"}});
}

} // namespace

namespace {

// The hint's lines the box shows at its scroll position: every line inside
// the box is there whole (the box is measured by the lines laid out, not
// by a formula). Returns how many are shown; a line cut by the box's edge
// fails the test.
int WholeHintLinesShown(QPlainTextEdit* box) {
    const QRect view = box->viewport()->rect();
    int shown = 0;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        const QRect line = box->cursorRect(QTextCursor(b));
        const QRect row(0, line.top(), view.width(), line.height());
        if (!row.intersects(view))
            continue;
        EXPECT_TRUE(view.contains(row)) << "line " << b.blockNumber() + 1 << " at " << row.top() << ".."
                                        << row.bottom() << " in a box 0.." << view.bottom();
        ++shown;
    }
    return shown;
}

} // namespace

// Run by the test below on an X server's screen at a scale factor: hints of
// a few lines, of more than the box's designed room and of more than the
// screen holds. The box shows whole lines only, at its top and scrolled to
// its end; when the hint is longer than the box, the box has a scroll bar
// that brings its last line whole into sight.
TEST(ProfCommentForm, TheHintShowsWholeLinesAndABarWhenLonger) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    QWidget owner;
    const QRect area = ProfCommentOwnerOnTheScreen(owner);
    ASSERT_FALSE(area.isEmpty());
    TProfCommentForm form(&owner);
    const int screenful = area.height() / QFontMetrics(form.HintText->font()).height();
    for (const int count : {3, 12, 30, screenful + 7}) {
        SCOPED_TRACE(count);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("Частота %1: 1000 МГц; Мощность: -10 дБм;").arg(i);
        Torvel::PromptScript prompts;
        prompts.ReplyWith([&](const Torvel::PromptRequest&) {
            form.show();
            QApplication::setActiveWindow(&form);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            QPlainTextEdit* box = form.HintText;
            QScrollBar* bar = box->verticalScrollBar();
            const int atTop = WholeHintLinesShown(box);
            EXPECT_EQ(bar->isVisible(), atTop < count) << atTop << " of " << count << " lines shown";
            // Down to the end by clicks on the bar below its handle.
            for (int click = 0; click < 100 && bar->isVisible() && bar->value() < bar->maximum(); ++click)
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
            EXPECT_EQ(bar->value(), bar->maximum());
            // The box scrolls by lines and keeps a line's room at its end.
            const int atEnd = WholeHintLinesShown(box);
            EXPECT_GE(atEnd, atTop - 1);
            // The last line is among those shown.
            const QRect last = box->cursorRect(QTextCursor(box->document()->lastBlock()));
            EXPECT_TRUE(box->viewport()->rect().contains(QRect(0, last.top(), 1, last.height())));
            QTest::keyClick(form.CommentEdit, Qt::Key_Escape);
            return Torvel::PromptReply{form.result(), {}, {}};
        });
        QString comment;
        EXPECT_EQ(form.Execute(comment, lines.join(QLatin1Char('\n'))), 2);
    }
}

TEST(ProfCommentForm, TheHintShowsWholeLinesAndABarWhenLongerOnAnXServer) {
    p9ktest::RunTestOnScreens(QStringLiteral("ProfCommentForm.TheHintShowsWholeLinesAndABarWhenLonger"),
                              {{"1280x1024x24", "1"}, {"1600x1000x24", "2"}});
}
