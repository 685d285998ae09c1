/*
 * Turns calls into faked input events on an X server, over a connection that the object opens and
 * closes itself. The constructor settles once whether the display and XTest are there; without
 * either, the keys and pointer calls quietly do nothing. Tap and Chord are built from Key, which
 * waits for the server after each event, while the pointer calls queue their events and wait once
 * at the end.
 */
#include "x11/XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <iterator>

CXTestKeyboard::CXTestKeyboard(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    m_display = d;
    if (!d)
        return;
    // The query needs all four outputs, but only its return value is used.
    int event = 0, error = 0, major = 0, minor = 0;
    m_xtest = XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
}

CXTestKeyboard::~CXTestKeyboard() {
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void CXTestKeyboard::Key(unsigned long keysym, bool down) {
    if (!Ok())
        return;
    auto* d = static_cast<Display*>(m_display);
    // The key symbol only picks a key: 'A' and 'a' give the same one, so a capital needs Shift
    // held through Tap or Chord.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), down ? True : False, CurrentTime);
    XSync(d, False);
}

void CXTestKeyboard::Tap(unsigned long keysym, unsigned long modifier) {
    if (modifier)
        Key(modifier, true);
    Key(keysym, true);
    Key(keysym, false);
    if (modifier)
        Key(modifier, false);
}

void CXTestKeyboard::Chord(unsigned long keysym, std::initializer_list<unsigned long> modifiers) {
    for (unsigned long m : modifiers)
        Key(m, true);
    Key(keysym, true);
    Key(keysym, false);
    // Modifiers are released in reverse order: with Control and Shift given, Shift comes up first,
    // then Control.
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
        Key(*m, false);
}

void CXTestKeyboard::Click(int x, int y) {
    if (!Ok())
        return;
    auto* d = static_cast<Display*>(m_display);
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void CXTestKeyboard::Move(int x, int y) {
    if (!Ok())
        return;
    auto* d = static_cast<Display*>(m_display);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void CXTestKeyboard::Wheel(int x, int y, int notches) {
    if (!Ok())
        return;
    auto* d = static_cast<Display*>(m_display);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    // The wheel's notches come as clicks of the fourth (back) and fifth
    // (on) buttons.
    const unsigned button = notches < 0 ? 4 : 5;
    // With notches at -3, button 4 is pressed and released three times; with 0 the pointer only
    // moves.
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
}

// Setting the focus is a core X request, so an open display is enough and XTest is not asked for.
// With the focus on None the server discards key events until a focus is set again.
void CXTestKeyboard::FocusNoWindow() {
    if (!m_display)
        return;
    auto* d = static_cast<Display*>(m_display);
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
}
