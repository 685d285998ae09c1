#pragma once
#include <QString>

// Fills the placeholders "%0" to "%4" of format with the arguments, one
// marker after another: every occurrence of "%i" is replaced and the search
// goes on behind the inserted text, so a replacement holding a later marker
// is filled by that marker's pass.
QString FormatString(const QString& format, const QString& a0 = QString(), const QString& a1 = QString(),
                     const QString& a2 = QString(), const QString& a3 = QString(),
                     const QString& a4 = QString());
