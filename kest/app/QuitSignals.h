#pragma once
// SIGTERM and SIGINT end the program as closing its main window does (the
// instrument disconnected, the profiles saved, every session closed) instead
// of killing it on the spot, asking nothing on the way (what fails goes to
// the log). The instrument exchanges still to come, and the one under way,
// get one short deadline together from the signal on (EndingDeadline): an
// instrument that has gone silent does not hold the end. The handler only
// arms that deadline and writes to a pipe; the window is closed from the
// message loop.
#include <QObject>

class QSocketNotifier;
class QWidget;

class CQuitSignals : public QObject {
public:
    // Installs the handlers for window's lifetime; one instance at a time.
    explicit CQuitSignals(QWidget* window);
    ~CQuitSignals() override;
    CQuitSignals(const CQuitSignals&) = delete;
    CQuitSignals& operator=(const CQuitSignals&) = delete;

private:
    void Arrived();
    void CloseWhenUnwound(int tries);

    QWidget* FWindow;
    QSocketNotifier* FNotifier = nullptr;
    bool FClosing = false;
};
