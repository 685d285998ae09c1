#pragma once
// GoogleTest prints a value it has no printer for as raw bytes (a QString as
// a row of two-byte objects). This printer shows the text itself. Every test
// source gets this header ahead of its own includes (a forced include of the
// test programs), so all of them print alike.
//
// It is a template constrained to QString: overload resolution prefers it to
// GoogleTest's catch-all template, while a source's own plain PrintTo for
// QString still wins over it instead of clashing with it.
#include <concepts>
#include <ostream>

#include <QString>

template <typename Text>
requires std::same_as<Text, QString>
void PrintTo(const Text& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
