#include "core/KelApplication.h"

#include "core/EAbort.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "gui/ScreenFit.h"

#include <exception>

KelApplication::KelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // At a large scale factor a window designed for a larger screen would
    // open with its title, menu and buttons out of reach.
    Torvel::KeepWindowsOnScreen();
}

bool KelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Torvel::HandleCurrentException();
    }
    return false;
}

namespace Torvel {

void ShowExceptionBox(const QString& message) {
    KelMessageBox(nullptr, message, _("Ошибка"), MB_OK | MB_ICONERROR);
}

void HandleCurrentException() {
    try {
        throw;
    } catch (const EAbort&) {
        // the operator declined to go on: nothing to show
    } catch (const std::exception& e) {
        ShowExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowExceptionBox(_("Неизвестная ошибка"));
    }
}

} // namespace Torvel
