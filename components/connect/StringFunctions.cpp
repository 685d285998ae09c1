/*
 * Adapts the text functions written for QString to callers that hold standard strings or plain
 * character pointers. Most functions turn a null pointer into an empty text, convert, call the
 * shared function and convert back; ReplaceAll and UpperCaseWString do their work here on the
 * standard string itself.
 */
#include "connect/StringFunctions.h"

#include "text/FormatString.h"
#include "text/TextFunctions.h"

#include <QChar>
#include <QString>

namespace {
QString WideOrEmpty(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}
} // namespace

std::wstring FormatString(const wchar_t* format, const wchar_t* a0, const wchar_t* a1, const wchar_t* a2,
                          const wchar_t* a3, const wchar_t* a4) {
    // The QString arguments select the other overload, so this is no recursion.
    return FormatString(WideOrEmpty(format), WideOrEmpty(a0), WideOrEmpty(a1), WideOrEmpty(a2),
                        WideOrEmpty(a3), WideOrEmpty(a4))
        .toStdWString();
}

std::wstring ReplaceAll(const std::wstring& text, const wchar_t* searched, const wchar_t* replacement) {
    std::wstring result = text;
    const std::wstring what = searched ? searched : L"";
    const std::wstring with = replacement ? replacement : L"";
    // An empty text is found at every position, so the loop below would never end.
    if (what.empty())
        return result;
    std::size_t pos = 0;
    while ((pos = result.find(what, pos)) != std::wstring::npos) {
        result.replace(pos, what.size(), with);
        // Stepping over the inserted text keeps it from being searched: "aa" with "a" replaced by
        // "ab" gives "abab" and stops.
        pos += with.size();
    }
    return result;
}

std::string GetStringField(const char* text, char separator, int index) {
    return GetToken(std::string(text ? text : ""), separator, index);
}

std::wstring GetStringField(const wchar_t* text, wchar_t separator, int index) {
    return GetToken(WideOrEmpty(text), QChar(char16_t(separator)), index).toStdWString();
}

int GetStringFieldCount(const wchar_t* text, wchar_t separator) {
    return GetTokenCount(WideOrEmpty(text), QChar(char16_t(separator)));
}

std::wstring UpperCaseWString(const wchar_t* text) {
    std::wstring out = text ? text : L"";
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(QChar::toUpper(static_cast<char32_t>(c)));
    return out;
}
