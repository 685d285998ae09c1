#include "core/MessageBoxLook.h"

#include <QPushButton>
#include <mutex>

namespace Torvel {
namespace {

std::mutex g_lookLock;
WindowLook g_look;

QMessageBox::Icon ToQtIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::ButtonRole RoleOf(int id) {
    switch (id) {
    case pbOK:
    case pbYes:
        return QMessageBox::AcceptRole;
    case pbNo:
        return QMessageBox::NoRole;
    case pbCancel:
    case pbAbort:
        return QMessageBox::RejectRole;
    default:
        return QMessageBox::ActionRole;
    }
}

} // namespace

void SetMessageBoxLook(WindowLook look) {
    std::lock_guard<std::mutex> g(g_lookLock);
    g_look = std::move(look);
}

std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& r) {
    auto box =
        std::make_unique<QMessageBox>(ToQtIcon(r.icon), r.caption, r.text, QMessageBox::NoButton, r.parent);
    if (r.systemModal)
        box->setWindowModality(Qt::ApplicationModal);
    if (r.opacity < 1.0)
        box->setWindowOpacity(r.opacity);
    for (const auto& [id, caption] : r.buttons) {
        QPushButton* b = box->addButton(caption, RoleOf(id));
        b->setProperty("promptButton", id);
        if (id == r.defaultButton)
            box->setDefaultButton(b);
    }
    WindowLook look;
    {
        std::lock_guard<std::mutex> g(g_lookLock);
        look = g_look;
    }
    if (look)
        look(box.get());
    return box;
}

} // namespace Torvel
