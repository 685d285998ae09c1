#pragma once
// Free text functions of the component package on standard strings: the
// numbered-placeholder filler of message texts, replace-all, fields of
// separated texts and an upper-case copy. They keep no state and may run on
// any thread.
#include <string>

// The format with "%0" .. "%4" replaced, in this order, by a0 .. a4. Each
// pass goes on behind the text it inserted, so a text inserted for a lower
// number is searched again by the higher ones; "%5" and above stay. A null
// text counts as empty.
std::wstring FormatString(const wchar_t* format, const wchar_t* a0 = nullptr, const wchar_t* a1 = nullptr,
                          const wchar_t* a2 = nullptr, const wchar_t* a3 = nullptr,
                          const wchar_t* a4 = nullptr);
// Every occurrence of searched replaced; the search goes on behind each
// replacement. An empty searched text changes nothing.
std::wstring ReplaceAll(const std::wstring& text, const wchar_t* searched, const wchar_t* replacement);
// Field `index` (from 0) of the text split at separator; empty for a negative
// index, an index past the last field and an empty field.
std::string GetStringField(const char* text, char separator, int index);
std::wstring GetStringField(const wchar_t* text, wchar_t separator, int index);
// Separators in the text plus 1 (1 for an empty text).
int GetStringFieldCount(const wchar_t* text, wchar_t separator);
// Upper-case copy, one character at a time (Cyrillic included); characters
// without an upper-case form stay.
std::wstring UpperCaseWString(const wchar_t* text);
