// Scroll bars in the theme's own look: the thumb stands out from its groove
// by at least 3:1 (the measure of the focus walk) in the gallery's columns of
// both themes, and on a form of every style number at rest, under the mouse
// and held down. Named in the theme walk so that it runs at twice the scale
// too.
#include "ThemeWalk.h"

#include "GallerySections.h"
#include "ScrollBarLook.h"
#include "controls/KelListView.h"
#include "xmltext/XMLMemo.h"
#include "theme/KelShader.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Name(QRgb c) {
    return QColor(c).name().toStdString();
}

// The thumb of a shown bar at rest at least 3:1 from its groove.
p9ktest::ScrollBarColours ExpectThumbStandsOutAtRest(QScrollBar* bar) {
    const p9ktest::ScrollBarColours rest = p9ktest::ScrollBarColoursOf(bar);
    EXPECT_GE(rest.contrast, 3.0) << "at rest: thumb " << Name(rest.thumb) << " on " << Name(rest.groove);
    return rest;
}

// And with the mouse over it and held down by the mouse: each state at
// least 3:1 from the groove, the two drawn unlike the rest and each other.
void ExpectThumbStandsOut(QScrollBar* bar) {
    const p9ktest::ScrollBarColours rest = ExpectThumbStandsOutAtRest(bar);
    const QPoint thumb = p9ktest::ScrollBarThumb(bar).center();
    // Moved in the window as the window system reports it (the widget
    // overload moves the cursor, which the offscreen platform misplaces at a
    // scale factor).
    // Into the window beside the bar, onto the groove past the thumb, then
    // onto the thumb: the mouse comes into the window and the bar first.
    QWindow* window = bar->window()->windowHandle();
    QTest::mouseMove(window, QPoint(2, 2));
    const QRect thumbRect = p9ktest::ScrollBarThumb(bar);
    const QPoint groove = bar->orientation() == Qt::Vertical ? QPoint(thumb.x(), thumbRect.bottom() + 4)
                                                             : QPoint(thumbRect.right() + 4, thumb.y());
    QTest::mouseMove(window, bar->mapTo(bar->window(), groove));
    QTest::mouseMove(window, bar->mapTo(bar->window(), thumb));
    p9ktest::ScrollBarColours hot;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        hot = p9ktest::ScrollBarColoursOf(bar);
        return hot.thumb != rest.thumb;
    })) << "the thumb does not change under the mouse";
    EXPECT_GE(hot.contrast, 3.0) << "under the mouse: thumb " << Name(hot.thumb) << " on "
                                 << Name(hot.groove);
    const int value = bar->value();
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    p9ktest::ScrollBarColours held;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        held = p9ktest::ScrollBarColoursOf(bar);
        return held.thumb != rest.thumb && held.thumb != hot.thumb;
    })) << "the thumb held down looks as at rest or under the mouse";
    EXPECT_GE(held.contrast, 3.0) << "held down: thumb " << Name(held.thumb) << " on " << Name(held.groove);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb);
    EXPECT_EQ(bar->value(), value) << "a click on the thumb moved it";
    QTest::mouseMove(window, QPoint(0, 0));
}

// A form styled in a style number as a program styles its windows.
struct StyledForm {
    explicit StyledForm(int style) : app(nullptr, style) {
        auto* styler = new TKelFormStyler(&form);
        styler->SetAppStyle(&app);
        styler->ApplyStyle();
        form.SetComponentStyle(style);
        form.SetShaderType(stPanel);
    }
    TKelShader form;
    TKelAppStyler app;
};

// A bar over `maximum` with a page of `page`, `length` long at the form's
// corner.
void PlaceBar(QScrollBar* bar, int maximum, int page, int length) {
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setGeometry(bar->orientation() == Qt::Vertical ? QRect(10, 10, bar->sizeHint().width(), length)
                                                        : QRect(10, 10, length, bar->sizeHint().height()));
}

} // namespace

TEST(ThemeWalk, ScrollBarThumbsOfTheGalleryStandOutFromTheirGrooves) {
    for (const themewalk::Theme& theme : themewalk::kThemes) {
        SCOPED_TRACE(theme.name);
        // As the gallery shows a column: in a window that scrolls over it.
        QScrollArea window;
        QWidget* column = GalleryColumn(nullptr, theme.theme, QString::fromUtf8(theme.title));
        window.setWidget(column);
        window.setWidgetResizable(true);
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(10, 10, -10, -10));
        // The gallery's list and XML text with rows enough to scroll, as
        // filled later.
        for (TKelListView* list : column->findChildren<TKelListView*>())
            for (int i = 0; i < 40; ++i)
                list->AddItem(QString::number(i + 10));
        for (TXMLMemo* memo : column->findChildren<TXMLMemo*>())
            memo->SetText(QStringLiteral("<config>\n") + QStringLiteral("  <device/>\n").repeated(80) +
                          QStringLiteral("</config>\n"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        std::vector<QScrollBar*> bars;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            bars.clear();
            for (QScrollBar* bar : column->findChildren<QScrollBar*>())
                if (bar->isVisible() && bar->maximum() > bar->minimum() && bar->orientation() == Qt::Vertical)
                    bars.push_back(bar);
            return bars.size() >= 2;
        })) << "the gallery's lists do not scroll";
        for (QScrollBar* bar : bars) {
            SCOPED_TRACE(bar->parentWidget()->parentWidget()->metaObject()->className());
            ExpectThumbStandsOutAtRest(bar);
        }
    }
    // The gallery's own window, smaller than its columns: its bars, outside
    // both columns, at rest, under the mouse and held down.
    SCOPED_TRACE("the gallery's window");
    QScrollArea window;
    FillGalleryWindow(window);
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (QScrollBar* bar : {window.verticalScrollBar(), window.horizontalScrollBar()}) {
        SCOPED_TRACE(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal");
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > bar->minimum(); }));
        ExpectThumbStandsOut(bar);
    }
}

// A form styled in each style number, its scroll bar made after the styling
// (as a list fills in later).
TEST(ThemeWalk, ScrollBarThumbsStandOutInEveryStyle) {
    for (int style = tsOffice2003Blue; style <= tsOffice2016Black; ++style) {
        SCOPED_TRACE(style);
        StyledForm styled(style);
        TKelShader& form = styled.form;
        form.resize(220, 200);
        for (Qt::Orientation way : {Qt::Vertical, Qt::Horizontal}) {
            SCOPED_TRACE(way == Qt::Vertical ? "vertical" : "horizontal");
            auto* bar = new QScrollBar(way, &form);
            PlaceBar(bar, 100, 30, 180);
            bar->setValue(40);
            bar->show();
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            ExpectThumbStandsOut(bar);
            delete bar;
        }
    }
}

// Over a list far longer than its page (the matrix editor's million rows,
// five hundred favourites) the thumb keeps a length to see and to take with
// the mouse: no shorter than the platform draws the same bar's thumb,
// standing out from its groove, and dragged it moves the view much further
// than any paging could.
TEST(ThemeWalk, ScrollBarThumbsKeepALengthToSeeAndDragOverLongLists) {
    for (const themewalk::Theme& theme : themewalk::kThemes) {
        SCOPED_TRACE(theme.name);
        StyledForm styled(KelThemeStyle(theme.theme));
        TKelShader& form = styled.form;
        form.resize(320, 320);
        for (const int rows : {500, 1000000}) {
            for (Qt::Orientation way : {Qt::Vertical, Qt::Horizontal}) {
                SCOPED_TRACE(std::to_string(rows) + (way == Qt::Vertical ? " vertical" : " horizontal"));
                auto* bar = new QScrollBar(way, &form);
                QScrollBar platform(way);
                for (QScrollBar* b : {bar, &platform})
                    PlaceBar(b, rows, 18, 300);
                bar->show();
                form.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
                const auto along = [way](const QRect& r) {
                    return way == Qt::Vertical ? r.height() : r.width();
                };
                const QRect thumb = p9ktest::ScrollBarThumb(bar);
                EXPECT_GE(along(thumb), along(p9ktest::ScrollBarThumb(&platform)));
                ExpectThumbStandsOutAtRest(bar);
                // Taken at its middle and dragged 100 px along the bar.
                QWindow* window = form.windowHandle();
                const QPoint from = bar->mapTo(&form, thumb.center());
                const QPoint to = from + (way == Qt::Vertical ? QPoint(0, 100) : QPoint(100, 0));
                QTest::mouseMove(window, from);
                QTest::mousePress(window, Qt::LeftButton, {}, from);
                QTest::mouseMove(window, to);
                QTest::mouseRelease(window, Qt::LeftButton, {}, to);
                EXPECT_GT(bar->value(), rows / 10) << "the press took no thumb";
                delete bar;
            }
        }
    }
}
