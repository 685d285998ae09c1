#pragma once
#include <QString>
#include <QStringList>

// What the control program's command line asks for.
struct SStartOptions {
    bool HasAddress = false; // "-a <host[:port]>": connect at start without the dialog
    QString Address;
    int QuitAfterMs = -1; // "--quit-after <ms>": leave the event loop (used by tests)
    QString Error;        // non-empty when the command line could not be read
};

SStartOptions ParseStartOptions(const QStringList& args);
