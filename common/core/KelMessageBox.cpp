/*
 * Turns one flags word into a prompt request and returns the result that Prompt gives for it.
 * Separate groups of bits choose the icon, the buttons and the default button, and a value outside
 * the known ones falls back to no icon, a lone OK or the first button.
 */
#include "core/KelMessageBox.h"

#include "gui/GuiLibrary.h"
#include "core/PromptHook.h"
#include "core/Translate.h"

namespace {

using namespace Torvel;

PromptIcon IconOf(unsigned flags) {
    switch (flags & 0xF0) {
    case 0x10:
        return PromptIcon::Error;
    case 0x20:
        return PromptIcon::Question;
    case 0x30:
        return PromptIcon::Warning;
    case 0x40:
        return PromptIcon::Information;
    default:
        return PromptIcon::None;
    }
}

// The order counts: the default button is picked by its position in this list.
std::vector<int> ButtonsOf(unsigned flags) {
    switch (flags & 0x0F) {
    case 1:
        return {pbOK, pbCancel};
    case 2:
        return {pbAbort, pbRetry, pbIgnore};
    case 3:
        return {pbYes, pbNo, pbCancel};
    case 4:
        return {pbYes, pbNo};
    case 5:
        return {pbRetry, pbCancel};
    default:
        return {pbOK};
    }
}

QString CaptionOf(int id) {
    switch (id) {
    case pbCancel:
        return _("Отмена");
    case pbRetry:
        return _("Повторить");
    case pbAbort:
        return _("Прервать");
    case pbIgnore:
        return _("Пропустить");
    case pbYes:
        return _("Да");
    case pbNo:
        return _("Нет");
    default:
        return QStringLiteral("OK");
    }
}

} // namespace

int KelMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    (void)owner;
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.caption = caption;
    r.text = text;
    r.icon = IconOf(flags);
    const std::vector<int> ids = ButtonsOf(flags);
    for (int id : ids)
        r.buttons.emplace_back(id, CaptionOf(id));
    // Second or third button when the bits ask for one that exists; else the first.
    size_t def = 0;
    if ((flags & 0xF00) == 0x100)
        def = 1;
    else if ((flags & 0xF00) == 0x200)
        def = 2;
    // MB_YESNO | MB_DEFBUTTON3 asks for position 2 of a list of two, so the default goes back to
    // position 0, pbYes.
    if (def >= ids.size())
        def = 0;
    r.defaultButton = ids[def];
    r.systemModal = (flags & MB_SYSTEMMODAL) != 0;
    // The depth is scaled from 255 to a fraction, so 204 gives 0.8; with blending off the request
    // keeps its initial opacity.
    if (GetAlphaBlendState())
        r.opacity = GetAlphaBlendDepth() / 255.0;
    return Prompt(r).result;
}
