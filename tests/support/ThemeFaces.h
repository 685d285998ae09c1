#pragma once
// The faces of a shown window that are not dark: panels, push buttons, list
// headers, toolbars and tab bars whose commonest colour inside their edge
// (a focused button's frame is no face), as painted in the window, has a
// relative luminance of 0.4 or more (light theme faces are near 0.9, the
// dark theme's greys below 0.3). Each entry names the widget and colour.
#include "Contrast.h"
#include "theme/KelShader.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace p9ktest {

// isFace picks the package's panels and buttons (a test passes its classes).
template <class IsFace> std::vector<std::string> LightFaces(QWidget* window, IsFace isFace) {
    std::vector<std::string> light;
    const QImage shot = window->grab().toImage();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool face = isFace(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QHeaderView*>(w) ||
                          qobject_cast<QToolBar*>(w) || qobject_cast<QTabBar*>(w);
        if (!face || !w->isVisible() || w->width() < 4 || w->height() < 4 || w->window() != window)
            continue;
        // Inside the control's edge, where its frame and focus mark are drawn.
        const int edge = w->width() > 12 && w->height() > 12 ? 3 : 0;
        const QRect area =
            QRect(w->mapTo(window, QPoint()), w->size()).adjusted(edge, edge, -edge, -edge) & shot.rect();
        const QRgb colour = FaceColour(shot, area);
        if (Luminance(colour) >= 0.4)
            light.push_back(std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() +
                            " #" + QString::number(colour & 0xFFFFFF, 16).toStdString());
    }
    return light;
}

// The button shows its extent: at the middle of each side an edge that is
// neither the panel's face nor its own.
inline void ExpectButtonFramed(const QImage& shot, const QRect& button, QRgb panel) {
    const QRgb buttonFace = FaceColour(shot, button.adjusted(4, 4, -4, -4));
    for (const QPoint& edge :
         {QPoint(button.left(), button.center().y()), QPoint(button.center().x(), button.top()),
          QPoint(button.right(), button.center().y()), QPoint(button.center().x(), button.bottom())}) {
        const QRgb c = shot.pixel(edge) | 0xFF000000u;
        EXPECT_TRUE(c != panel && c != buttonFace) << "button edge at " << edge.x() << "," << edge.y();
    }
}

// A window a test makes, by name.
struct SNewWindow {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// With the dark theme current, each window made and shown has no light face
// (the package's gradient panels count as faces).
inline void ExpectDarkAtOnce(const std::vector<SNewWindow>& windows) {
    TKelAppStyler styler;
    ASSERT_EQ(SetStyleManager(&styler), 0);
    ASSERT_EQ(SetKelTheme(ktDark), 0);
    for (const SNewWindow& w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window = w.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(
            LightFaces(window.get(), [](QWidget* c) { return qobject_cast<TKelShader*>(c) != nullptr; }),
            std::vector<std::string>{});
    }
    ResetStyleManager();
}

} // namespace p9ktest
