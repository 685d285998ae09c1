#pragma once
// Whether a key is still held down on the keyboard. An X server repeats a
// held key as release and press pairs; the window system does not always
// mark such a release as a repeat (its press may not have arrived yet), so a
// control that acts on a key's final release asks the server's key state.
#include <QtGlobal>

class QKeyEvent;

// True when the event is a release that the X server's auto-repeat sent
// while the key stays down. False for a real release, for events made by
// the program itself (no native scan code) and on other window systems.
bool IsRepeatRelease(const QKeyEvent* e);
