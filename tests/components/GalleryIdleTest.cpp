// The control gallery left alone on an X server: nothing in it is laid out
// anew. A compact editor whose layout kept it lower than its text once
// raised its height and asked the layout again at every resize, tens of
// thousands of times a second, half a processor core for an idle window.
#include "GallerySections.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the geometry events that reach widgets, by event and class.
class CGeometryEvents : public QObject {
public:
    CGeometryEvents() { qApp->installEventFilter(this); }
    ~CGeometryEvents() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        const char* kind = e->type() == QEvent::Resize          ? "resize"
                           : e->type() == QEvent::Move          ? "move"
                           : e->type() == QEvent::LayoutRequest ? "layout request"
                                                                : nullptr;
        if (kind && o->isWidgetType()) {
            ++m_total;
            ++m_byKind[QStringLiteral("%1 of %2")
                           .arg(QLatin1String(kind), QLatin1String(o->metaObject()->className()))];
        }
        return false;
    }
    int Total() const { return m_total; }
    std::string Told() const {
        std::string s;
        for (auto it = m_byKind.begin(); it != m_byKind.end(); ++it)
            s += std::to_string(it.value()) + " " + it.key().toStdString() + "\n";
        return s;
    }

private:
    int m_total = 0;
    QMap<QString, int> m_byKind;
};

// Run by the test below in a copy of this program on its own X server.
TEST(GalleryIdle, NothingIsLaidOutAnewInAnIdleSecond) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScrollArea window;
    FillGalleryWindow(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The sections finish their set-up in the first turns of the event loop.
    QTest::qWait(500);
    CGeometryEvents events;
    QTest::qWait(1000);
    // A few strays at most; the fault made tens of thousands.
    EXPECT_LT(events.Total(), 20) << events.Told();
}

TEST(GalleryIdle, AnIdleGalleryLaysNothingOutAnew) {
    CXvfbServer x({}, QStringLiteral("1600x1000x24"));
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb (package xvfb) is needed";
    int exitCode = -1;
    const QString out = p9ktest::RunTestOnDisplay(
        x.Display(), QStringLiteral("GalleryIdle.NothingIsLaidOutAnewInAnIdleSecond"), exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
