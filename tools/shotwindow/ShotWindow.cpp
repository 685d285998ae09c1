/*
 * Points the process at a temporary home, then starts the simulator, builds the window with the
 * simulator's port and checks the connection, in that order.
 */
#include "ShotWindow.h"

#include <cstdio>
#include <cstdlib>

CShotHome::CShotHome() {
    setenv("HOME", FDir.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (FDir.path() + "/.config").toLocal8Bit().constData(), 1);
}

bool CShotWindow::Open() {
    if (!FSim.Start(0)) {
        std::fprintf(stderr, "the simulator does not start\n");
        return false;
    }
    FMain = std::make_unique<TMain>(QStringList{QStringLiteral("Kest.dat"), QStringLiteral("-a"),
                                                QStringLiteral("127.0.0.1:%1").arg(FSim.Port())});
    FMain->resize(1280, 860);
    FMain->show();
    // Called directly instead of waiting for the timer, so FConnected can be tested next.
    FMain->FirstActivateTimerTimer();
    if (!FMain->FConnected) {
        std::fprintf(stderr, "not connected\n");
        return false;
    }
    return true;
}
