// Keyboard focus can be seen on every control of the main window that takes
// it: the control's own pixels change when the focus comes to it.
#include "SimMainFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>

namespace {

// A control reached by Tab, shown and enabled, and in sight (not parked
// outside its parent, as the side panel parks its hidden containers).
bool Tabbable(const QWidget* w) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() || w->focusProxy())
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

class FocusTest : public SimMainTest {};

} // namespace

TEST_F(FocusTest, EveryFocusableControlShowsTheFocusInBothThemes) {
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    QApplication::setActiveWindow(&m);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    for (EKelTheme theme : {ktDark, ktLight}) {
        SCOPED_TRACE(theme == ktDark ? "dark" : "light");
        m.ApplyTheme(theme);
        QApplication::processEvents();
        QStringList unseen;
        int checked = 0;
        for (QWidget* w : m.findChildren<QWidget*>()) {
            if (!Tabbable(w))
                continue;
            // The view, not its viewport, shows a scroll area's focus.
            QWidget* face = w;
            m.setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            const QImage before = face->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            if (!w->hasFocus())
                continue;
            ++checked;
            if (face->grab().toImage() == before)
                unseen << Name(w);
        }
        EXPECT_GT(checked, 10);
        EXPECT_TRUE(unseen.isEmpty()) << unseen.join(u'\n').toStdString();
    }
}
