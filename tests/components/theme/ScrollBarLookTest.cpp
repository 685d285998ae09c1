// Scroll bars in the theme's own look: the thumb stands out from its groove
// by at least 3:1 (the measure of the focus walk) in the gallery's columns of
// both themes, and on a form of every style number at rest, under the mouse
// and held down; the square between a scroll area's two bars is painted as
// their groove. Named in the theme walk so that it runs at twice the scale
// too.
#include "ThemeWalk.h"

#include "GallerySections.h"
#include "ScrollBarLook.h"
#include "controls/KelListView.h"
#include "matrixeditor/MatrixGrid.h"
#include "xmltext/XMLMemo.h"
#include "theme/KelShader.h"
#include "theme/KelStylers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <functional>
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

// Runs `body` on a form of `size` styled in each theme.
void OnAFormOfEachTheme(QSize size, const std::function<void(TKelShader& form)>& body) {
    for (const themewalk::Theme& theme : themewalk::kThemes) {
        SCOPED_TRACE(theme.name);
        StyledForm styled(KelThemeStyle(theme.theme));
        styled.form.resize(size);
        body(styled.form);
    }
}

// The gallery's own window, smaller than its columns, shown.
struct SmallGalleryWindow {
    SmallGalleryWindow() {
        FillGalleryWindow(window);
        window.resize(640, 480);
        window.show();
    }
    QScrollArea window;
};

// A bar over `maximum` with a page of `page`, `length` long at the form's
// corner.
void PlaceBar(QScrollBar* bar, int maximum, int page, int length) {
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setGeometry(bar->orientation() == Qt::Vertical ? QRect(10, 10, bar->sizeHint().width(), length)
                                                        : QRect(10, 10, length, bar->sizeHint().height()));
}

// The square between the area's two bars, shown, is painted in the colour
// of both bars' grooves, as grabbed.
void ExpectCornerAsGrooves(QAbstractScrollArea* area) {
    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return across->isVisible() && down->isVisible() && across->maximum() > across->minimum() &&
               down->maximum() > down->minimum();
    })) << "both bars do not show";
    QApplication::processEvents();
    // The corner lies below the vertical bar and beside the horizontal one.
    const QRect downAt(down->mapTo(area, QPoint(0, 0)), down->size());
    const QRect acrossAt(across->mapTo(area, QPoint(0, 0)), across->size());
    const QRect corner(QPoint(downAt.left(), acrossAt.top()), QPoint(downAt.right(), acrossAt.bottom()));
    ASSERT_FALSE(corner.isEmpty());
    const QImage image = area->grab(corner).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb painted = p9ktest::FaceColour(image, image.rect());
    for (QScrollBar* bar : {across, down}) {
        const QRgb groove = p9ktest::ScrollBarColoursOf(bar).groove | 0xFF000000u;
        EXPECT_EQ(Name(painted), Name(groove))
            << "corner " << Name(painted) << " beside the " << (bar == down ? "vertical" : "horizontal")
            << " bar's groove " << Name(groove);
    }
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
    SmallGalleryWindow gallery;
    QScrollArea& window = gallery.window;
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
    OnAFormOfEachTheme(QSize(320, 320), [](TKelShader& form) {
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
    });
}

// The package's scroll areas on a form of each theme, each with more to show
// than its room both ways, and the gallery's own window: the corner between
// the two bars takes their groove's colour (the platform painted its light
// window face there, a pale square between the dark theme's bars).
TEST(ThemeWalk, ScrollAreaCornersArePaintedAsTheirBars) {
    OnAFormOfEachTheme(QSize(860, 200), [](TKelShader& form) {
        auto* plain = new QScrollArea(&form);
        auto* inside = new QWidget;
        inside->setMinimumSize(900, 900);
        plain->setWidget(inside);
        auto* list = new TKelListView(&form);
        list->AddColumn(QStringLiteral("№"), 40);
        list->AddColumn(QStringLiteral("Комментарий"), 400);
        for (int i = 0; i < 40; ++i)
            list->AddItem(QString::number(i + 1), {QStringLiteral("профиль %1").arg(i + 1)});
        auto* grid = new TMatrixGrid(&form);
        grid->Model()->SetGridSize(12, 60);
        auto* memo = new TXMLMemo(&form);
        memo->SetText(
            QStringLiteral("<config>\n") +
            QStringLiteral("  <device name=\"%1\"/>\n").arg(QString(200, QLatin1Char('x'))).repeated(60) +
            QStringLiteral("</config>\n"));
        QWidget* places[] = {plain, list, grid, memo};
        for (int i = 0; i < 4; ++i)
            places[i]->setGeometry(10 + i * 210, 10, 200, 150);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QAbstractScrollArea* editor = memo->findChild<QAbstractScrollArea*>();
        ASSERT_NE(editor, nullptr);
        for (QAbstractScrollArea* area :
             {static_cast<QAbstractScrollArea*>(plain), static_cast<QAbstractScrollArea*>(list),
              static_cast<QAbstractScrollArea*>(grid), editor}) {
            SCOPED_TRACE(area->metaObject()->className());
            ExpectCornerAsGrooves(area);
        }
    });
    SCOPED_TRACE("the gallery's window");
    SmallGalleryWindow gallery;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery.window));
    ExpectCornerAsGrooves(&gallery.window);
}
