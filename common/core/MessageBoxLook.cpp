#include "core/MessageBoxLook.h"

#include <QDialogButtonBox>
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
    // Messages name files and peers: a tag-like name on the first line would
    // otherwise make the box lay the text out as HTML and load what it names.
    box->setTextFormat(Qt::PlainText);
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
    // The row hands a Tab that reaches it to its first button, and it stands
    // in the focus chain before a button the layout moves to the end of the
    // row: Tab from the one before skipped that button (in an
    // abort/retry/ignore box "Прервать" was reached once, never again). The
    // box itself gives the default button the focus as it comes up.
    if (auto* row = box->findChild<QDialogButtonBox*>())
        row->setFocusProxy(nullptr);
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
