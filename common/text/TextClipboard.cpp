/*
 * Decodes a narrow text with AtoU and puts the result on the system clipboard.
 */
#include "text/TextClipboard.h"

#include "text/TextFunctions.h"

#include <QClipboard>
#include <QGuiApplication>

bool CopyTextToClipboard(const char* text) {
    // The cast gives null in a console program, which has no clipboard to offer.
    if (!text || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(AtoU(text));
    return true;
}
