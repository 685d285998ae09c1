#pragma once
// A comparison of long texts (documents of megabytes) that tells only where
// they first differ.
#include <QString>
#include <gtest/gtest.h>

inline ::testing::AssertionResult SameText(const QString& text, const QString& expected) {
    if (text == expected)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << text.size() << " characters, " << expected.size() << " expected; they differ at " << at
           << ": \"" << text.mid(at, 20).toStdString() << "\"";
}
