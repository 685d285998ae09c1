#pragma once
// The style manager gives the whole program one theme: it binds the
// application, menu and toolbar stylers, keeps the components that follow
// the theme, turns a theme number into a style and hands the theme's colour
// set to every themed object. Results: 0 done, 1 no object or an
// unsupported class, 3 no application styler bound (or a failed switch).
#include "gui/KelColor.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

// Theme numbers; the control program uses 5 (dark) and 6 (light).
enum EKelTheme : std::int32_t { ktBlue = 0, ktBlack = 1, ktClassic = 2, ktDark = 5, ktLight = 6 };

struct SThemeColorSet {
    TColor WindowColor = 0;
    TColor PanelColor = 0;
    TColor EditColor = 0;
    TColor LineColor = 0;
    TColor Color4 = 0;
    TColor Color5 = 0;
    TColor Color6 = 0;
    TColor Reserved7 = 0;
    TColor Reserved8 = 0;
    TColor Reserved9 = 0;
    TColor Reserved10 = 0;
    TColor Reserved11 = 0;
    TColor SelectionBorder = 0;
    TColor SelectionColor = 0;
    TColor SelectionColorTo = 0;
    TColor SelectionTextColor = 0;
    TColor InactiveSelectionBorder = 0;
    TColor InactiveSelectionColor = 0;
    TColor InactiveSelectionColorTo = 0;
    TColor Color19 = 0;
    TColor Color20 = 0;
    TColor Color21 = 0;
    TColor TreeLineColor = 0;
    TColor ProgressColor = 0;
    TColor NoticeColor = 0;
    TColor KeyDigitFontColor = 0;
    TColor KeyValueFontColor = 0;
    TColor KeyUnitFontColor = 0;
    TColor KeyEditFontColor = 0;
    std::int32_t Value29 = 0;
    std::int32_t Value30 = 0;
    std::int32_t Value31 = 0;

    // The 32 fields in declaration order.
    std::array<std::int32_t, 32> Fields() const;
    void SetField(int index, std::int32_t value);
};
static_assert(sizeof(SThemeColorSet) == 32 * 4);

// Receiver of the theme's colour set.
class CThemedObjectInterface {
public:
    virtual ~CThemedObjectInterface() = default;
    virtual void SetColorSet(SThemeColorSet set) = 0;
};

// A themed object's place among the receivers of the colour set, held as a
// member of the object it names. Once subscribed, the object takes the set at
// once (when an application styler is bound) and at every change of style;
// the subscription leaves the manager when it is destroyed with its object,
// so no receiver is reached after its end and no owner has to remember to
// take it out. Declare it last among the members: it goes first.
class CThemeSubscription {
public:
    explicit CThemeSubscription(CThemedObjectInterface& receiver) : FReceiver(receiver) {}
    ~CThemeSubscription() { Unsubscribe(); }
    CThemeSubscription(const CThemeSubscription&) = delete;
    CThemeSubscription& operator=(const CThemeSubscription&) = delete;

    // Joins the receivers; a subscription already among them stays as it is.
    void Subscribe();
    // Leaves them (nothing when it is not among them).
    void Unsubscribe();
    bool Subscribed() const;
    CThemedObjectInterface& Receiver() const { return FReceiver; }

private:
    CThemedObjectInterface& FReceiver;
};

// Style number of a theme number.
int KelThemeStyle(EKelTheme theme);
// The colour set a style writes over `previous` (styles without a set keep it).
SThemeColorSet ThemeColorSetForStyle(int style, const SThemeColorSet& previous);

int SetStyleManager(QObject* styler);
int RegisterStyleSubscriber(QObject* component);
int UnregisterStyleSubscriber(QObject* component);
int RemoveStyleManager();
int UpdateStyleManagerTheme();
int GetThemeColorSet(SThemeColorSet& out);
int GetCurrentKelTheme(EKelTheme& out);
// 0 done; 3 without an application styler, or when switching failed (the
// stored theme number is the new one then): why, when given, receives the
// failure's reason for the caller to tell. The silent abort (EAbort) is no
// failure of the switch: it goes on to the caller.
[[nodiscard]] int SetKelTheme(EKelTheme theme);
[[nodiscard]] int SetKelTheme(EKelTheme theme, QString* why);
// Drops every binding, registration and subscription and the colour set (package
// finalisation; lets tests start from a clean manager).
void ResetStyleManager();
