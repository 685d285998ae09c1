#include "controls/ContextMenuLook.h"

#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QMenu>
#include <QWidget>

namespace {

// The style of the theme `owner` is shown in; -1 when none is known.
int OwnersStyle(const QWidget* owner) {
    for (const QWidget* w = owner; w; w = w->parentWidget()) {
        for (const auto* form : w->findChildren<TKelFormStyler*>(QString(), Qt::FindDirectChildrenOnly))
            if (form->AppStyle())
                return form->AppStyle()->Style();
        if (const auto* app = w->findChild<TKelAppStyler*>(QString(), Qt::FindDirectChildrenOnly))
            return app->Style();
    }
    EKelTheme theme{};
    return GetCurrentKelTheme(theme) == 0 ? KelThemeStyle(theme) : -1;
}

} // namespace

void GiveOwnersMenuLook(QMenu* menu, const QWidget* owner) {
    if (!menu)
        return;
    if (const auto* popup = qobject_cast<TKelPopupMenu*>(menu); popup && popup->MenuStyler())
        return;
    const int style = OwnersStyle(owner);
    if (style < 0)
        return;
    // The menu's own styler, kept with it for its next opening.
    auto* styler = menu->findChild<TKelMenuStyler*>(QString(), Qt::FindDirectChildrenOnly);
    if (!styler) {
        styler = new TKelMenuStyler(menu);
        styler->Attach(menu);
    }
    styler->SetStyle(style);
}
