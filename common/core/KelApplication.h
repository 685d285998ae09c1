#pragma once
// The programs' application object. An exception that reaches the event loop
// is handled here: EAbort ends the operator's action silently, any other
// exception is shown in the standard exception box ("Ошибка", error icon,
// through the prompt hook) and the loop goes on. Every window it shows is
// kept inside the available area of its screen.
#include <QApplication>

class KelApplication : public QApplication {
public:
    KelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

namespace Torvel {
// Call inside a catch block: shows the standard exception box for the
// exception being handled; nothing for EAbort.
void HandleCurrentException();
// The standard exception box with the given message.
void ShowExceptionBox(const QString& message);
} // namespace Torvel
