/*
 * Keeps one program-wide record of the stylers and of the objects they style, and spreads a theme
 * change among them. SetKelTheme turns a theme into a style number for the application styler;
 * that styler's OnChange recomputes the colour set and hands it to the subscriptions, while
 * Restyle reapplies the style to windows, gradient panels and toggle buttons. Menus and toolbars
 * may be registered before or after their styler, as each side binds the other when it arrives.
 * The record owns none of these objects and takes no lock, so calls belong on the GUI thread.
 */
#include "theme/KelStyleManager.h"

#include "theme/KelToggleButton.h"
#include "theme/KelShader.h"
#include "core/Assert.h"
#include "core/EAbort.h"
#include "core/MessageBoxLook.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QPointer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

// Copies the object's first 128 bytes as 32 four-byte values, so the struct has to stay a plain
// run of 32-bit fields without padding; field order is the index order used by SetField and the
// colour table.
std::array<std::int32_t, 32> SThemeColorSet::Fields() const {
    std::array<std::int32_t, 32> a{};
    std::memcpy(a.data(), this, sizeof(a));
    return a;
}

// Field 12, for example, is written at byte 48. An index outside 0 to 31 is ignored.
void SThemeColorSet::SetField(int index, std::int32_t value) {
    if (index < 0 || index >= 32)
        return;
    std::memcpy(reinterpret_cast<char*>(this) + index * 4, &value, 4);
}

namespace {

constexpr std::int32_t K = INT32_MIN; // the style keeps the field's previous value
// A style's position here is its column in the table below: 11 stands fourth and reads column 3.
// Adding or moving a style means changing every row of the table in the same way.
constexpr int kSetStyles[9] = {0, 4, 6, 11, 13, 14, 15, 17, 19};

// Field x style (columns in the order of kSetStyles).
constexpr std::int32_t kColorSets[32][9] = {
    {0xFEFCFA, 0xF7F6F5, 0xFEFCFA, 0xFDFBFA, 0xFEFCFA, 0xFFFFFF, 0x242424, 0xFEFCFA, 0x464646},
    {0xF0DAC7, 0xEDD8C7, 0xF0F0F0, 0xFCDBC1, 0xF0DAC7, 0xEDE5E0, 0x919191, 0xF0F0F0, 0x919191},
    {0xFEFCFA, 0xFEFCFA, 0xFEFCFA, 0xFDFBFA, 0xFEFCFA, 0xFEFCFA, 0x232323, 0xFEFCFA, 0xC0C0C0},
    {0xC7B29F, 0xD7C8B7, 0xC3C3C3, 0xCEA27D, 0xC3C3C3, 0xCEA27D, 0x6D6D6D, 0xC7B29F, 0x6D6D6D},
    {0xE4AD89, 0xF2DAC2, 0xC0C0C0, clHighlight, 0xE4AD89, 0xEDE5E0, 0xA7A7A7, 0xC0C0C0, 0xA7A7A7},
    {0xE4CFC2, 0xF2EFED, 0xACACAC, 0xFCDBC1, 0xE4CFC2, 0xF7F5F3, 0xB7B7B7, 0xACACAC, 0xB7B7B7},
    {0x5B391E, 0xAA6A3E, 0x675F58, 0x000000, 0x5B391E, 0x675F58, 0x675F58, 0x675F58, 0x675F58},
    {K, K, K, K, K, K, K, K, K},
    {K, K, K, K, K, K, K, K, K},
    {K, K, K, K, K, K, K, K, K},
    {K, K, K, K, K, K, K, K, K},
    {K, K, K, K, K, K, K, K, K},
    {0x800000, 0x99CEDB, 0xC66931, 0xCEA27D, 0x58CAF1, 0x58CAF1, 0x58CAF1, 0xEAB47E, 0xEAB47E},
    {0xC2EEFF, 0xEBFDFF, 0xEFD3C6, 0xFCEBDC, 0xD9F9FD, 0xD9F9FD, 0xD9F9FD, 0xFCF0E4, 0xFCF0E4},
    {clNone, 0xABEBFF, clNone, 0xFCDBC1, 0x8AE3FD, 0x8AE3FD, 0x8AE3FD, 0xFCF0E4, 0xFCF0E4},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0xC3C3C3, 0xD3D3D3, 0x808080, 0xD3D3D3, 0xD3D3D3, 0xD3D3D3, 0x808080, clBtnFace, 0x464646},
    {0xFFFFFF, 0xFFFFFF, clBtnFace, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x808080, clBtnFace, 0x808080},
    {0xD7D7D7, 0xD7D7D7, clBtnFace, 0xD7D7D7, 0xD7D7D7, 0xD7D7D7, 0x808080, clBtnFace, 0x808080},
    {0, 0, 0, 0, 0, 0, 0xF0F0F0, 0, 0xF0F0F0},
    {K, K, 0xEFD3C6, K, 0xF0DAC7, K, 0xE5E5E5, K, 0xE5E5E5},
    {K, K, clBtnFace, K, 0xFFFFFF, K, clBtnFace, K, clBtnFace},
    {K, K, 0xC0C0C0, K, 0xC0C0C0, K, 0xC0C0C0, K, 0xC0C0C0},
    {0x800000, 0x99CEDB, 0xEFD3C6, 0xCEA27D, 0x8AE3FD, 0x58CAF1, 0x58CAF1, 0x8EEEE0, 0xEAB47E},
    {0x800000, 0x99CEDB, 0xEFD3C6, 0xCEA27D, 0x8AE3FD, 0x58CAF1, 0x58CAF1, 0xEAB47E, 0xEAB47E},
    {0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000, 0x8A5117, 0xFF8000, 0xF8F8F8},
    {0x808040, 0x808040, 0x808040, 0x808040, 0x808040, 0x808040, 0x4C4C4C, 0x808040, 0xDDDDDD},
    {0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0x6CD0FF, 0x17A28D, 0x1ECBB0},
    {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x1F23A1, 0x2B48D2, 0xF1CAA3},
    {12, 12, 0, 12, 12, 12, 0, 0, 0},
    {8, 8, 0, 8, 8, 8, 0, 0, 0},
    {3, 3, 0, 3, 3, 3, 0, 0, 0},
};

template <class T> void Append(std::vector<QPointer<T>>& list, T* item) {
    list.emplace_back(item);
}

// Takes out duplicates as well. Entries whose object has been destroyed hold null and stay in the
// list, which is why the loops over these lists test each pointer.
template <class T> void RemoveAll(std::vector<QPointer<T>>& list, const QObject* item) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const QPointer<T>& p) { return p.data() == item; }),
        list.end());
}

// The single manager; its lists hold guarded pointers so that a destroyed
// subscriber simply drops out, and subscriptions that leave as they end.
struct CStyleSubscriberMgr {
    std::vector<QPointer<TKelFormStyler>> formStylers;
    std::vector<QPointer<QWidget>> menus;
    std::vector<QPointer<TKelToolBar>> toolbars;
    // Plain pointers, unlike the other lists: a subscription has to leave before it is destroyed,
    // or the next round would call through a dangling pointer.
    std::vector<CThemeSubscription*> subscriptions;
    std::vector<QPointer<TKelShader>> shaders;
    std::vector<QPointer<TKelToggleButton>> toggleButtons;
    QPointer<TKelAppStyler> appStyler;
    QPointer<TKelMenuStyler> menuStyler;
    QPointer<TKelToolBarStyler> toolBarStyler;
    // Also the starting point of the next recomputation, so fields that a style does not set carry
    // over from the style before.
    SThemeColorSet colorSet;
    // The theme last asked for through SetKelTheme; it is not derived from the styler's style
    // number.
    EKelTheme theme = ktBlack;

    void RecomputeColorSet() {
        if (appStyler)
            colorSet = ThemeColorSetForStyle(appStyler->Style(), colorSet);
    }

    // Runs from the application styler's OnChange and is the only path by which a style change
    // reaches the subscriptions; Restyle does not touch them.
    void OnStyleChanged() {
        if (!appStyler)
            return;
        RecomputeColorSet();
        // A receiver may end or leave while the set goes round: each one is
        // looked up again before it is told.
        const auto objects = subscriptions;
        // Walking a copy keeps the loop valid when the list changes. A pointer that has left the
        // list is only compared, not followed, and a receiver that joins meanwhile gets the set
        // from Subscribe itself.
        for (CThemeSubscription* s : objects)
            if (std::find(subscriptions.begin(), subscriptions.end(), s) != subscriptions.end())
                s->Receiver().SetColorSet(colorSet);
    }

    // Each loop runs over a copy, since restyling may register or remove objects; the copied
    // guarded pointers still turn null when their object goes. The application styler is tested
    // again at each control because it may disappear during the round as well.
    void Restyle() {
        if (!appStyler)
            return;
        for (const auto& f : std::vector(formStylers))
            if (f)
                f->ApplyStyle();
        for (const auto& s : std::vector(shaders))
            if (s && appStyler)
                s->SetComponentStyle(appStyler->Style());
        for (const auto& t : std::vector(toggleButtons))
            if (t && appStyler)
                t->SetComponentStyle(appStyler->Style());
    }
};

// Created at the first call, so it does not depend on the order in which static objects of
// different source files are initialised.
CStyleSubscriberMgr& Mgr() {
    static CStyleSubscriberMgr mgr;
    return mgr;
}

// The assertion report for a control that needs the application styler's
// style while none is bound; true when it was raised.
bool ReportMissingAppStyler(const CStyleSubscriberMgr& m, int line) {
    if (m.appStyler)
        return false;
    AssertFunction(__DATE__, "StyleManager", "CStyleSubscriberMgr::RegisterSubscriber", line,
                   L"pStyleManager != NULL");
    return true;
}

} // namespace

// The switch is on the plain number, so a value without a case of its own, such as 3, also gets a
// style: the grey one.
int KelThemeStyle(EKelTheme theme) {
    switch (int(theme)) {
    case 0:
        return tsOffice2010Blue;
    case 1:
        return tsOffice2010Black;
    case 2:
        return tsWindowsXP;
    case 6:
        return tsOffice2013White;
    default:
        return tsOffice2013Gray;
    }
}

// A style without a column returns the previous set unchanged. For style 14 (column 5), field 0
// becomes 0xFFFFFF, while field 20 is K and stays as it was: 0xEFD3C6 when coming from style 6,
// 0xF0DAC7 when coming from style 13. The result thus depends on the styles applied before.
SThemeColorSet ThemeColorSetForStyle(int style, const SThemeColorSet& previous) {
    const int* col = std::find(std::begin(kSetStyles), std::end(kSetStyles), style);
    if (col == std::end(kSetStyles))
        return previous;
    const auto c = size_t(col - std::begin(kSetStyles));
    SThemeColorSet set = previous;
    for (int f = 0; f < 32; ++f)
        if (kColorSets[f][c] != K)
            set.SetField(f, kColorSets[f][c]);
    return set;
}

// Takes an application, menu or toolbar styler, told apart by its class, and replaces the one
// bound before. Another object, or null, gives 1.
int SetStyleManager(QObject* styler) {
    CStyleSubscriberMgr& m = Mgr();
    if (auto* app = qobject_cast<TKelAppStyler*>(styler)) {
        m.appStyler = app;
        // Takes the styler's single handler slot, so a handler put there earlier is lost.
        app->OnChange = [](QObject*) { Mgr().OnStyleChanged(); };
        // Computed at once because a bound styler is the sign by which GetThemeColorSet and
        // Subscribe take the set to be filled.
        m.RecomputeColorSet();
        for (const auto& f : m.formStylers)
            if (f)
                f->SetAppStyle(app);
        // The message boxes and the file dialogs take the theme as the
        // program's windows do, and follow a change while they are open. Their buttons show the
        // focus as the package's dialogs do: the platform's focused button
        // is a shade off the others, and Return presses the focused one.
        Torvel::SetMessageBoxLook([](QWidget* box) {
            RegisterStyleSubscriber(new TKelFormStyler(box));
            TPlainFocusMark::MarkAll(box);
        });
        return 0;
    }
    if (auto* menu = qobject_cast<TKelMenuStyler*>(styler)) {
        m.menuStyler = menu;
        // Done here and again in the toolbar branch, so the two stylers are linked whichever of
        // them is bound first.
        if (m.toolBarStyler)
            m.toolBarStyler->SetAdvMenuStyler(menu);
        // A destroyed menu fails both casts and the last test, and is passed over. A live entry of
        // another class ends the call with 1, with the styler already stored and the menus before
        // it already bound.
        for (const auto& w : m.menus) {
            if (auto* popup = qobject_cast<TKelPopupMenu*>(w.data()))
                popup->SetMenuStyler(menu);
            else if (auto* bar = qobject_cast<TKelMainMenu*>(w.data()))
                bar->SetMenuStyler(menu);
            else if (w)
                return 1;
        }
        return 0;
    }
    if (auto* tb = qobject_cast<TKelToolBarStyler*>(styler)) {
        m.toolBarStyler = tb;
        if (m.menuStyler)
            tb->SetAdvMenuStyler(m.menuStyler);
        for (const auto& t : m.toolbars)
            if (t)
                t->SetToolBarStyler(tb);
        return 0;
    }
    return 1;
}

// The first matching class decides the list; an unknown object or null gives 1. Registering twice
// is not filtered: the object is then listed and restyled twice, until one
// UnregisterStyleSubscriber removes both entries.
int RegisterStyleSubscriber(QObject* c) {
    CStyleSubscriberMgr& m = Mgr();
    if (auto* f = qobject_cast<TKelFormStyler*>(c)) {
        f->SetAppStyle(m.appStyler);
        Append(m.formStylers, f);
        // A window takes the current theme when it is made, not at the
        // next theme change.
        f->ApplyStyle();
    } else if (auto* bar = qobject_cast<TKelMainMenu*>(c)) {
        // This may still be null; SetStyleManager goes through the list and binds the menu once a
        // menu styler arrives.
        bar->SetMenuStyler(m.menuStyler);
        m.menus.emplace_back(bar);
    } else if (auto* popup = qobject_cast<TKelPopupMenu*>(c)) {
        popup->SetMenuStyler(m.menuStyler);
        m.menus.emplace_back(popup);
    } else if (auto* tb = qobject_cast<TKelToolBar*>(c)) {
        tb->SetToolBarStyler(m.toolBarStyler);
        Append(m.toolbars, tb);
    } else if (auto* s = qobject_cast<TKelShader*>(c)) {
        // A gradient panel takes the application styler's style, so one
        // registered before a styler is bound is a fault of its host. Past
        // the report the control is kept and styled once a styler is bound.
        if (!ReportMissingAppStyler(m, 206))
            s->SetComponentStyle(m.appStyler->Style());
        Append(m.shaders, s);
    } else if (auto* t = qobject_cast<TKelToggleButton*>(c)) {
        if (!ReportMissingAppStyler(m, 215))
            t->SetComponentStyle(m.appStyler->Style());
        Append(m.toggleButtons, t);
    } else {
        return 1;
    }
    return 0;
}

// A second call does nothing, so a receiver hears of each change once. The entry is added before
// the receiver is told, so a receiver may unsubscribe from within SetColorSet. With no styler
// bound, the first set comes with a later style change.
void CThemeSubscription::Subscribe() {
    if (Subscribed())
        return;
    CStyleSubscriberMgr& m = Mgr();
    m.subscriptions.push_back(this);
    if (m.appStyler)
        FReceiver.SetColorSet(m.colorSet);
}

// May be called when not subscribed, and also during a round of OnStyleChanged, which looks each
// entry up again.
void CThemeSubscription::Unsubscribe() {
    auto& list = Mgr().subscriptions;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool CThemeSubscription::Subscribed() const {
    const auto& list = Mgr().subscriptions;
    return std::find(list.begin(), list.end(), this) != list.end();
}

// Form stylers, main menus and toolbars are also cut off from their styler; the other kinds just
// leave their list and keep the look they have. The class is found by cast, so the call must come
// while the object is whole: from QObject::destroyed the casts fail and the result is 1.
int UnregisterStyleSubscriber(QObject* c) {
    CStyleSubscriberMgr& m = Mgr();
    if (auto* f = qobject_cast<TKelFormStyler*>(c)) {
        f->SetAppStyle(nullptr);
        RemoveAll(m.formStylers, f);
    } else if (auto* bar = qobject_cast<TKelMainMenu*>(c)) {
        bar->SetMenuStyler(nullptr);
        RemoveAll(m.menus, bar);
    } else if (auto* popup = qobject_cast<TKelPopupMenu*>(c)) {
        RemoveAll(m.menus, popup);
    } else if (auto* tb = qobject_cast<TKelToolBar*>(c)) {
        tb->SetToolBarStyler(nullptr);
        RemoveAll(m.toolbars, tb);
    } else if (auto* s = qobject_cast<TKelShader*>(c)) {
        RemoveAll(m.shaders, s);
    } else if (auto* t = qobject_cast<TKelToggleButton*>(c)) {
        RemoveAll(m.toggleButtons, t);
    } else {
        return 1;
    }
    return 0;
}

int RemoveStyleManager() {
    return 0;
}

int UpdateStyleManagerTheme() {
    // Done either way: without an application styler there is no style to
    // re-apply, and nothing is touched.
    CStyleSubscriberMgr& m = Mgr();
    if (m.appStyler)
        m.Restyle();
    return 0;
}

// Gives 3 and leaves `out` untouched while no application styler is bound.
int GetThemeColorSet(SThemeColorSet& out) {
    if (!Mgr().appStyler)
        return 3;
    out = Mgr().colorSet;
    return 0;
}

// Until SetKelTheme has been called this gives ktBlack, whatever style the application styler has.
int GetCurrentKelTheme(EKelTheme& out) {
    if (!Mgr().appStyler)
        return 3;
    out = Mgr().theme;
    return 0;
}

int SetKelTheme(EKelTheme theme) {
    return SetKelTheme(theme, nullptr);
}

// The result 3 covers both a missing application styler and a failed switch; `why` is written only
// for the second, so a caller can tell them apart by clearing it first.
int SetKelTheme(EKelTheme theme, QString* why) {
    CStyleSubscriberMgr& m = Mgr();
    if (!m.appStyler)
        return 3;
    const auto failed = [why](const QString& reason) {
        if (why)
            *why = reason;
        return 3;
    };
    try {
        // Stored before anything can throw, so GetCurrentKelTheme gives the requested theme even
        // after a failed switch.
        m.theme = theme;
        m.appStyler->SetStyle(KelThemeStyle(theme));
        m.Restyle();
    } catch (const EAbort&) {
        // This handler has to stand first, as the ones below would turn the abort into a plain
        // result of 3.
        throw; // an operator's decision, not a failure of the switch
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    } catch (...) {
        return failed(QStringLiteral("unknown exception"));
    }
    return 0;
}

void ResetStyleManager() {
    CStyleSubscriberMgr& m = Mgr();
    // The styler may live on after the reset, and its later changes would otherwise still call
    // into the manager.
    if (m.appStyler)
        m.appStyler->OnChange = nullptr;
    // Empties the lists without telling the objects in them, which keep the stylers they were
    // given. Subscriptions count as not subscribed afterwards and have to call Subscribe again;
    // the theme goes back to ktBlack.
    m = CStyleSubscriberMgr{};
}
