// Keyboard focus is plain on every control of the main window that takes
// it, in both themes: when the focus comes to a control, enough of its
// pixels change by at least 3:1 to be seen (see FocusMark.h). Every page
// is walked with every container of the side panel, so that each kind of
// control (number editors, combo and check boxes, buttons, bar buttons,
// lists, the page tabs) is looked at.
#include "FocusMark.h"
#include "SimMainFixture.h"
#include "theme/KelShader.h"
#include "panels/KelControlPanel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <map>
#include <set>

namespace {

// A control Tab can reach once enabled, shown and in sight (not parked
// outside its parent, as the side panel parks its hidden containers).
bool Tabbable(const QWidget* w) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || w->focusProxy())
        return false;
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->parentWidget()->rect().intersects(p->geometry()))
            return false;
    return true;
}

QString Name(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return name + u' ' + p->objectName();
    return name;
}

// A control the window keeps disabled in its present state (a mode's
// editors, a group that is off) is enabled, with the ancestors that disable
// it, while its focus is looked at.
class EnabledForCheck {
public:
    explicit EnabledForCheck(QWidget* w) {
        for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
            auto* control = qobject_cast<TKelShader*>(p);
            if (control ? !control->GetEnabled() : p->testAttribute(Qt::WA_Disabled))
                disabled.push_back(p);
        }
        for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
            Enable(*it, true);
    }
    ~EnabledForCheck() {
        for (QWidget* p : disabled)
            Enable(p, false);
    }

private:
    // The package's controls are switched as the window switches them.
    static void Enable(QWidget* w, bool on) {
        if (auto* control = qobject_cast<TKelShader*>(w))
            control->SetEnabled(on);
        else
            w->setEnabled(on);
    }
    std::vector<QWidget*> disabled;
};

class FocusTest : public SimMainTest {};

} // namespace

TEST_F(FocusTest, EveryFocusableControlShowsTheFocusInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    for (EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        ASSERT_EQ(m.ApplyTheme(theme), theme);
        QApplication::processEvents();
        QStringList faint;
        std::set<QWidget*> checked;
        std::map<QString, int> kinds;
        // Every page with every container of the side panel, so that each
        // control is in sight once.
        for (int page = 0; page < m.PageControl->count(); ++page)
            for (int container = 0; container < m.ControlPS->GetContainersCount(); ++container) {
                m.PageControl->setCurrentIndex(page);
                m.ControlPS->SetItemIndex(container);
                QApplication::processEvents();
                for (QWidget* w : m.findChildren<QWidget*>()) {
                    if (checked.count(w) || !Tabbable(w))
                        continue;
                    EnabledForCheck enabled(w);
                    m.setFocus(Qt::OtherFocusReason);
                    QApplication::processEvents();
                    const QImage before = w->grab().toImage();
                    w->setFocus(Qt::TabFocusReason);
                    QApplication::processEvents();
                    if (!w->hasFocus())
                        continue;
                    checked.insert(w);
                    ++kinds[QString::fromLatin1(w->metaObject()->className())];
                    const int strong = p9ktest::StrongFocusPixels(before, w->grab().toImage());
                    if (!p9ktest::PlainFocusMark(strong, w->size()))
                        faint << QStringLiteral("%1: %2 of %3x%4")
                                     .arg(Name(w))
                                     .arg(strong)
                                     .arg(w->width())
                                     .arg(w->height());
                }
            }
        // Each kind of control the window lets the focus reach was looked at.
        QStringList seen;
        for (const auto& [kind, n] : kinds)
            seen << QStringLiteral("%1 %2").arg(kind).arg(n);
        for (const char* kind : {"TKelBarButton", "TKelButton", "TKelCheckBox", "TKelComboBox",
                                 "TKelListView", "TKelTabBar", "TValueEdit"})
            EXPECT_TRUE(kinds.count(QString::fromLatin1(kind)))
                << kind << " not among " << seen.join(u',').toStdString();
        EXPECT_GT(checked.size(), 10u);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(u'\n').toStdString();
    }
}
