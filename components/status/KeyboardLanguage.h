#pragma once
// The language of the current keyboard layout as its ISO 639 name ("en",
// "ru", "uk" ...). On X11 it is the layout of the current XKB group; without
// a display (or on another window system) the name is empty.
#include <QString>
#include <string_view>

QString CurrentKeyboardLanguage();
// The same for the X display of that name (":1" ...), through a connection of
// its own; empty when the display cannot be opened.
QString KeyboardLanguageOfDisplay(const QString& displayName);
// The ISO 639 language of an XKB layout name, as the X keyboard rules
// (rules/evdev.xml) give it: the first language the rules list for the
// layout, in its two-letter form where it has one ("by" -> "be", "cz" ->
// "cs", "us" -> "en"). Without rules that name the layout: "us" -> "en",
// "ua" -> "uk", any other layout its own name.
QString KeyboardLayoutLanguage(const QString& layout, const QString& rulesFile = QString());
// The same from the text of a rules file; empty when it does not give the
// layout a language.
QString XkbRulesLayoutLanguage(std::string_view rulesXml, const QString& layout);
// The rules file the X keyboard rules name ("evdev" ->
// /usr/share/X11/xkb/rules/evdev.xml); empty name: "evdev".
QString XkbRulesFile(const QString& rulesName);
// The layout of group `group` (0-based) in an XKB symbols name such as
// "pc+us+ru:2+inet(evdev)"; empty when the group has none.
QString XkbGroupLayout(const QString& symbols, int group);
