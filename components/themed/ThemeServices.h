#pragma once
// The package's visual-styles layer: theme parts (class, part, state) drawn
// through QStyle, availability tests and the Windows version answer. The
// layer can be replaced (tests record the parts drawn, or report themes
// off so that the controls paint in their classic way).
//
// Parts: ("BUTTON", 1) a push-button panel, states 1 normal, 2 hot,
// 3 pressed, 4 disabled, 5 default/focused; ("SCROLLBAR", 2) a horizontal
// slider, same states; ("TAB", 1) a tab, states 1 normal, 2 hot,
// 3 selected; ("TAB", 9) the tab pane. Class names are compared trimmed and
// without regard to case; any other class or part draws nothing.
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;
class QWidget;

constexpr std::int32_t kThemeS_OK = 0;
constexpr std::int32_t kThemeE_FAIL = std::int32_t(0x80004005u);

// Where a tab stands: 0 top, 1 bottom, 2 left, 3 right.
enum ETabSide : int { tsTop = 0, tsBottom = 1, tsLeft = 2, tsRight = 3 };

class IThemeLayer {
public:
    virtual ~IThemeLayer() = default;
    virtual bool IsThemeActive() = 0;
    // Draws the part over rect; false when the class or part is unknown.
    // widget (may be null) lends its style and palette; side is the tab side.
    virtual bool DrawPart(QPainter& p, const QString& themeClass, int part, int state, const QRect& rect,
                          const QWidget* widget, ETabSide side) = 0;
};

// The layer in use (QStyle's unless replaced).
IThemeLayer* ThemeLayer();
// Replaces the layer; null puts QStyle's back. Returns the previous one.
IThemeLayer* SetThemeLayer(IThemeLayer* layer);

// Major × 65536 + minor: 0x60002 here.
unsigned GetWindowsVersion();
bool IsWinXPOrLater();
bool IsVistaOrSeven();
bool IsUxThemeActive();
// XP or later and the theme active.
bool ThemesAvailable();
// Vista or 7 with composition: never here.
bool IsAeroActive();

// One part drawn once: kThemeE_FAIL before XP, with the theme off, for an
// empty or unknown class; else kThemeS_OK.
std::int32_t DrawThemePart(QPainter& p, int part, int state, const QString& themeClass, const QRect& rect,
                           const QWidget* widget = nullptr, ETabSide side = tsTop);

// Keeps the class of the last background drawn (the theme data opened for it).
class CUxThemeLoader {
public:
    void DrawBackground(QPainter& p, int part, int state, const QRect& rect, const QString& themeClass,
                        const QWidget* widget = nullptr);
    bool IsCompositionEnabled() const { return false; }
    QString CurrentClass() const { return m_class; }

private:
    QString m_class;
};

CUxThemeLoader& UxThemeLoader();
