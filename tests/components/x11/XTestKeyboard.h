#pragma once
// Keys pressed and released on an X server through its XTest extension, as a
// keyboard would press them: the server's own auto-repeat applies while a
// key is held. The pointer's clicks and wheel go the same way. Xlib stays
// inside XTestKeyboard.cpp.
#include <initializer_list>
#include <string>

class CXTestKeyboard {
public:
    // Opens its own connection to the display (":N").
    explicit CXTestKeyboard(const std::string& display);
    ~CXTestKeyboard();
    CXTestKeyboard(const CXTestKeyboard&) = delete;
    CXTestKeyboard& operator=(const CXTestKeyboard&) = delete;

    // The display is open and offers XTest.
    bool Ok() const { return m_display != nullptr && m_xtest; }
    // Presses (down) or releases the key of the X key symbol; the request
    // has reached the server when this returns.
    void Key(unsigned long keysym, bool down);
    // Presses and releases a key, with a modifier key (a key symbol such as
    // Control_L) held around it unless that is 0.
    void Tap(unsigned long keysym, unsigned long modifier = 0);
    // Presses and releases a key with every modifier key given held around it.
    void Chord(unsigned long keysym, std::initializer_list<unsigned long> modifiers);
    // Moves the pointer to the point of the screen, in the server's pixels,
    // and clicks its first button there; the request has reached the server
    // when this returns.
    void Click(int x, int y);
    // Moves the pointer to the point of the screen (past its edge: to the
    // edge), clicking nothing; the request has reached the server when this
    // returns.
    void Move(int x, int y);
    // Moves the pointer there too and turns the wheel by `notches`: towards
    // the end of what is under it when positive, back when negative.
    void Wheel(int x, int y, int notches);
    // Takes the keyboard focus off every window, as another program taking
    // it would; the request has reached the server when this returns.
    void FocusNoWindow();

private:
    void* m_display = nullptr;
    bool m_xtest = false;
};
