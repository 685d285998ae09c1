#pragma once
// The language of the current keyboard layout as its ISO 639 name ("en",
// "ru", "uk" ...). On X11 it is the layout of the current XKB group; without
// a display (or on another window system) the name is empty.
#include <QString>

QString CurrentKeyboardLanguage();
// The same for the X display of that name (":1" ...), through a connection of
// its own; empty when the display cannot be opened.
QString KeyboardLanguageOfDisplay(const QString& displayName);
// The ISO 639 language of an XKB layout name ("us" -> "en", "ru" -> "ru",
// "ua" -> "uk"; any other layout gives its own name).
QString KeyboardLayoutLanguage(const QString& layout);
// The layout of group `group` (0-based) in an XKB symbols name such as
// "pc+us+ru:2+inet(evdev)"; empty when the group has none.
QString XkbGroupLayout(const QString& symbols, int group);
