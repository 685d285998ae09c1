#pragma once
// Small stylers that give forms, menus and toolbars the look of a style
// number: the application styler keeps the number and reports its changes,
// a form styler applies the matching palette to its form and its scroll
// bars, the menu and toolbar stylers apply a matching style sheet to the
// menus and toolbars attached to them.
#include "theme/KelShader.h"

#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <vector>

// Palette colours that a style number gives to forms, menus and toolbars.
struct SStyleLook {
    TColor face;      // window and panel face
    TColor text;      // text on the face
    TColor highlight; // selection in menus
    TColor frame;     // lines and frames
};
SStyleLook StyleLook(int style);

class TKelAppStyler : public QObject {
    Q_OBJECT
public:
    explicit TKelAppStyler(QObject* parent = nullptr, int style = tsOffice2010Blue);
    int Style() const { return m_style; }
    // Stores the style and raises OnChange (when assigned).
    void SetStyle(int style);
    TNotifyEvent OnChange;

private:
    int m_style;
};

class TKelMenuStyler : public QObject {
    Q_OBJECT
public:
    explicit TKelMenuStyler(QObject* parent = nullptr);
    int Style() const { return m_style; }
    // Restyles every menu attached to the styler.
    void SetStyle(int style);
    void Attach(QWidget* menu);
    void Detach(QWidget* menu);
    QString StyleSheet() const;

private:
    int m_style = tsOffice2010Blue;
    std::vector<QPointer<QWidget>> m_menus;
};

class TKelToolBarStyler : public QObject {
    Q_OBJECT
public:
    explicit TKelToolBarStyler(QObject* parent = nullptr);
    int Style() const { return m_style; }
    void SetStyle(int style);
    void SetAdvMenuStyler(TKelMenuStyler* styler) { m_menuStyler = styler; }
    TKelMenuStyler* AdvMenuStyler() const { return m_menuStyler; }
    void Attach(QWidget* toolbar);
    void Detach(QWidget* toolbar);
    QString StyleSheet() const;

private:
    void Restyle(QWidget* toolbar, const QString& css);

    int m_style = tsOffice2010Blue;
    QPointer<TKelMenuStyler> m_menuStyler;
    std::vector<QPointer<QWidget>> m_toolbars;
};

// Styler of one form (its parent widget): applies the application styler's
// style as the form's palette and as the look of the scroll bars in the
// form (TScrollBarLook), and hands it to the menu and toolbar stylers and
// the gradient panels on the form.
class TKelFormStyler : public QObject {
    Q_OBJECT
public:
    explicit TKelFormStyler(QWidget* form);
    TKelAppStyler* AppStyle() const { return m_appStyler; }
    void SetAppStyle(TKelAppStyler* styler) { m_appStyler = styler; }
    void ApplyStyle();
    QWidget* Form() const { return qobject_cast<QWidget*>(parent()); }

private:
    QPointer<TKelAppStyler> m_appStyler;
};

class TKelPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TKelPopupMenu(QWidget* parent = nullptr);
    ~TKelPopupMenu() override;
    TKelMenuStyler* MenuStyler() const { return m_styler; }
    void SetMenuStyler(TKelMenuStyler* styler);

private:
    QPointer<TKelMenuStyler> m_styler;
};

class TKelMainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit TKelMainMenu(QWidget* parent = nullptr);
    ~TKelMainMenu() override;
    TKelMenuStyler* MenuStyler() const { return m_styler; }
    void SetMenuStyler(TKelMenuStyler* styler);

private:
    QPointer<TKelMenuStyler> m_styler;
};

class TKelToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TKelToolBar(QWidget* parent = nullptr);
    ~TKelToolBar() override;
    TKelToolBarStyler* ToolBarStyler() const { return m_styler; }
    void SetToolBarStyler(TKelToolBarStyler* styler);

private:
    QPointer<TKelToolBarStyler> m_styler;
};
