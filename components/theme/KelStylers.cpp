#include "theme/KelStylers.h"

#include "theme/ScrollBarLook.h"
#include "theme/ToolBarExtensionLook.h"

#include <QPalette>
#include <algorithm>

namespace {

QString Css(TColor c) {
    return TColorToQColor(c).name();
}

// Setting a style sheet rebuilds the widget's style and repolishes it and
// its children, even when the text is the same: skip an unchanged one, as a
// restyle pass reaches every menu and toolbar more than once.
void StylerSetSheet(QWidget* w, const QString& css) {
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

template <class T> void Drop(std::vector<QPointer<T>>& list, const QObject* item) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const QPointer<T>& p) { return !p || p == item; }),
        list.end());
}

// Text of disabled items: grey that reads as unavailable on the face.
TColor DisabledTextColor(const SStyleLook& l) {
    return l.text == 0 ? 0x8C8C8C : 0x9A9A9A;
}

// The menus' look: the theme's face and text, the selection's face, and grey
// disabled entries.
QString MenuSheet(const SStyleLook& l) {
    return QStringLiteral("QMenu, QMenuBar { background: %1; color: %2; border: 1px solid %4; }"
                          "QMenu::item:selected, QMenuBar::item:selected { background: %3; color: #000000; }"
                          "QMenu::separator { height: 1px; background: %4; }"
                          "QMenu::item:disabled { color: %5; }")
        .arg(Css(l.face), Css(l.text), Css(l.highlight), Css(l.frame), Css(DisabledTextColor(l)));
}

} // namespace

SStyleLook StyleLook(int style) {
    switch (style) {
    case tsOffice2013Gray:
    case tsOffice2010Black:
        return {0x464646, 0xF0F0F0, 0x7A7A7A, 0x6D6D6D};
    case tsOffice2016Black:
        return {0x363636, 0xF0F0F0, 0x5A5A5A, 0x2D2D2D};
    case tsOffice2016Gray:
        return {0xB2B2B2, 0x000000, 0xE3BDA3, 0x8A8A8A};
    case tsOffice2013White:
    case tsOffice2016White:
    case tsOffice2013LightGray:
        return {0xFEFCFA, 0x000000, 0xFCF0E4, 0xC7B29F};
    case tsWindowsXP:
    case tsTerminal:
        return {0xF0F0F0, 0x000000, 0xEFD3C6, 0xC3C3C3};
    default:
        return {0xF0DAC7, 0x000000, 0xD9F9FD, 0xC7B29F};
    }
}

// ---- application styler ----

TKelAppStyler::TKelAppStyler(QObject* parent, int style) : QObject(parent), m_style(style) {}

void TKelAppStyler::SetStyle(int style) {
    m_style = style;
    if (OnChange)
        OnChange(this);
}

// ---- menu styler ----

namespace {

void RestyleMenu(QWidget* menu, const QString& css, int style) {
    StylerSetSheet(menu, css);
    // The style sheet does not reach the menu bar's extension button's picture.
    if (auto* bar = qobject_cast<QMenuBar*>(menu))
        PaintMenuBarExtension(bar, StyleLook(style).text);
}

} // namespace

TKelMenuStyler::TKelMenuStyler(QObject* parent) : QObject(parent) {}

QString TKelMenuStyler::StyleSheet() const {
    return MenuSheet(StyleLook(m_style));
}

void TKelMenuStyler::SetStyle(int style) {
    m_style = style;
    Drop(m_menus, nullptr);
    const QString css = StyleSheet();
    for (const auto& m : m_menus)
        RestyleMenu(m, css, m_style);
}

void TKelMenuStyler::Attach(QWidget* menu) {
    Detach(menu);
    m_menus.emplace_back(menu);
    RestyleMenu(menu, StyleSheet(), m_style);
}

void TKelMenuStyler::Detach(QWidget* menu) {
    Drop(m_menus, menu);
}

// ---- toolbar styler ----

TKelToolBarStyler::TKelToolBarStyler(QObject* parent) : QObject(parent) {}

QString TKelToolBarStyler::StyleSheet() const {
    const SStyleLook l = StyleLook(m_style);
    // A button under the mouse or held down takes the menus' selection face,
    // on which the toolbar's text reads (the platform's hover face is light,
    // and the dark theme's light text all but vanished on it). A disabled
    // command's caption greys as its menu item does: with the text colour
    // fixed for every state, only its small picture told it apart. The menu
    // of commands a short toolbar has no room for (a toolbar outside a main
    // window opens them in one) has the menus' look.
    return QStringLiteral("QToolBar { background: %1; color: %2; border-bottom: 1px solid %3; }"
                          "QToolButton { color: %2; }"
                          "QToolButton:disabled { color: %5; }"
                          "QToolButton:hover, QToolButton:pressed { background: %4; border: 1px solid %3; }")
               .arg(Css(l.face), Css(l.text), Css(l.frame), Css(l.highlight), Css(DisabledTextColor(l))) +
           MenuSheet(l);
}

void TKelToolBarStyler::SetStyle(int style) {
    m_style = style;
    Drop(m_toolbars, nullptr);
    const QString css = StyleSheet();
    for (const auto& t : m_toolbars)
        Restyle(t, css);
    if (m_menuStyler)
        m_menuStyler->SetStyle(style);
}

void TKelToolBarStyler::Attach(QWidget* toolbar) {
    Detach(toolbar);
    m_toolbars.emplace_back(toolbar);
    Restyle(toolbar, StyleSheet());
}

void TKelToolBarStyler::Restyle(QWidget* toolbar, const QString& css) {
    StylerSetSheet(toolbar, css);
    // The style sheet does not reach the extension button's picture.
    if (auto* bar = qobject_cast<QToolBar*>(toolbar))
        PaintToolBarExtension(bar, StyleLook(m_style).text);
}

void TKelToolBarStyler::Detach(QWidget* toolbar) {
    Drop(m_toolbars, toolbar);
}

// ---- form styler ----

TKelFormStyler::TKelFormStyler(QWidget* form) : QObject(form) {}

void TKelFormStyler::ApplyStyle() {
    QWidget* form = Form();
    if (!form || !m_appStyler)
        return;
    const int style = m_appStyler->Style();
    const SStyleLook l = StyleLook(style);
    QPalette pal = form->palette();
    const QColor face = TColorToQColor(l.face), text = TColorToQColor(l.text);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Base, TColorToQColor(l.text == 0 ? 0xFFFFFF : 0x2E2E2E));
    pal.setColor(QPalette::Highlight, TColorToQColor(l.highlight));
    // Selected text reads on the selection's face: the light theme's very
    // light blue had the platform's white on it.
    pal.setColor(QPalette::HighlightedText,
                 TColorToQColor(ColorBrightness(l.highlight) > 128 ? TColor(0x000000) : TColor(0xF5F5F5)));
    // The roles system colours resolve to: grey text (disabled text) and
    // the inactive caption, which dimmed switch captions are drawn in.
    const QColor grey = TColorToQColor(DisabledTextColor(l));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, grey);
    pal.setColor(QPalette::Midlight, TColorToQColor(l.text == 0 ? 0x6A6A6A : 0xD0D0D0));
    form->setPalette(pal);
    form->setAutoFillBackground(true);
    // The platform draws a scroll bar's thumb in a shade of the face that
    // all but vanishes on its groove.
    TScrollBarLook::Apply(form, this, style);
    for (auto* menuStyler : form->findChildren<TKelMenuStyler*>())
        menuStyler->SetStyle(style);
    for (auto* tbStyler : form->findChildren<TKelToolBarStyler*>())
        tbStyler->SetStyle(style);
    // A panel restyles the panels placed directly in it; every other one
    // (the top ones, and those inside a frame or plain widget that sits in a
    // panel) is styled here, or it would keep its light face under the dark
    // theme's light text.
    for (auto* shader : form->findChildren<TKelShader*>())
        if (!qobject_cast<TKelShader*>(shader->parentWidget()))
            shader->SetComponentStyle(style);
}

// ---- menus and toolbars ----

TKelPopupMenu::TKelPopupMenu(QWidget* parent) : QMenu(parent) {}
TKelPopupMenu::~TKelPopupMenu() = default;

void TKelPopupMenu::SetMenuStyler(TKelMenuStyler* styler) {
    if (m_styler)
        m_styler->Detach(this);
    m_styler = styler;
    if (styler)
        styler->Attach(this);
}

TKelMainMenu::TKelMainMenu(QWidget* parent) : QMenuBar(parent) {}
TKelMainMenu::~TKelMainMenu() = default;

void TKelMainMenu::SetMenuStyler(TKelMenuStyler* styler) {
    if (m_styler)
        m_styler->Detach(this);
    m_styler = styler;
    if (styler)
        styler->Attach(this);
}

TKelToolBar::TKelToolBar(QWidget* parent) : QToolBar(parent) {}
TKelToolBar::~TKelToolBar() = default;

void TKelToolBar::SetToolBarStyler(TKelToolBarStyler* styler) {
    if (m_styler)
        m_styler->Detach(this);
    m_styler = styler;
    if (styler)
        styler->Attach(this);
}
