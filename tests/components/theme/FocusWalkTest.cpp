// Keyboard focus is plain on every control of the package's dialogs that
// takes it, the platform's own buttons and edit boxes among them, in both
// themes: when the focus comes to a control, enough of its pixels change by
// at least 3:1 to be seen (a darker one-pixel frame, or a platform focus
// frame in a pale highlight, is not enough).
#include "ThemeWalk.h"

#include "FocusMark.h"
#include "connect/ConnectDialogFixture.h"
#include "connect/FormEditItem.h"
#include "controls/KelComponentBase.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "wizard/CustomWizard.h"
#include "wizard/FormSimpleInstruction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// A control Tab can reach on the shown page.
bool Tabbable(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

QString Name(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return name + u' ' + b->text();
    if (auto* c = qobject_cast<const TKelComponentBase*>(w))
        return name + u' ' + c->GetCaption();
    return name;
}

// Shows the window and looks at the focus of each of its controls; returns
// the names of those whose mark is too faint, and counts the kinds seen.
QStringList FaintMarks(QWidget* window, std::map<QString, int>& kinds) {
    window->show();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    QStringList faint;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!Tabbable(w))
            continue;
        const int strong = p9ktest::FocusMarkOf(w, window);
        if (strong < 0)
            continue;
        ++kinds[QString::fromLatin1(w->metaObject()->className())];
        if (p9ktest::PlainFocusMark(strong, w->size()))
            continue;
        faint << QStringLiteral("%1: %2 of %3x%4").arg(Name(w)).arg(strong).arg(w->width()).arg(w->height());
    }
    window->hide();
    return faint;
}

} // namespace

TEST(FocusWalk, EveryDialogOfThePackageShowsTheFocusPlainly) {
    themewalk::InEachTheme([](const themewalk::Theme& theme) {
        SCOPED_TRACE(theme.name);
        std::map<QString, int> kinds;
        auto walk = [&](QWidget* window, const char* name) {
            SCOPED_TRACE(name);
            const QStringList faint = FaintMarks(window, kinds);
            EXPECT_TRUE(faint.isEmpty()) << faint.join(u'\n').toStdString();
        };
        {
            connecttest::ConnectDialog connect(connecttest::kBook, false);
            connect.dialog->resize(900, 640);
            walk(connect.dialog.get(), "connection dialog");
        }
        {
            TFormEditItem entry(nullptr);
            walk(&entry, "entry dialog");
        }
        {
            TFormAdditionSegment segment(nullptr);
            walk(&segment, "segment dialog");
        }
        {
            TFormInstruction instruction;
            walk(&instruction, "instruction dialog");
        }
        {
            TCustomWizard wizard;
            walk(&wizard, "wizard");
        }
        themewalk::WithPanelVisibilityForm([&](QWidget* form) { walk(form, "panel visibility form"); });
        // The kinds of control the operator meets in them were looked at.
        QStringList seen;
        for (const auto& [kind, n] : kinds)
            seen << QStringLiteral("%1 %2").arg(kind).arg(n);
        for (const char* kind :
             {"TKelButton", "TKelCheckBox", "TKelListView", "QPushButton", "QLineEdit", "TValueEdit"})
            EXPECT_TRUE(kinds.count(QString::fromLatin1(kind)))
                << kind << " not among " << seen.join(u',').toStdString();
    });
}
