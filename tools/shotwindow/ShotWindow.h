#pragma once
// What the screenshot tools of the main window share: a home folder of their
// own (no per-user files of the operator touched), the simulated generator on
// an ephemeral port of 127.0.0.1 and the main window connected to it.
#include "SimServer.h"
#include "main/Main.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Points HOME and XDG_CONFIG_HOME into a temporary folder; made before the
// application object, which reads them.
class CShotHome {
public:
    CShotHome();
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};

// Starts the simulator and opens the main window on it (1280 x 860, shown,
// connected); false, with the reason on stderr, when either fails.
class CShotWindow {
public:
    bool Open();
    TMain& Main() { return *FMain; }

private:
    p9ksim::SimServer FSim; // outlives the window
    std::unique_ptr<TMain> FMain;
};
