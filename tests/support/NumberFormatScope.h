// The user's number format set to a decimal mark for the scope's life, the
// system's format taken again at its end.
#pragma once
#include "text/NumberText.h"

#include <QChar>

namespace p9ktest {

class NumberFormatScope {
public:
    explicit NumberFormatScope(QChar mark) { Torvel::SetNumberFormat({mark, QLatin1Char(' ')}); }
    ~NumberFormatScope() { Torvel::UseSystemNumberFormat(); }
    NumberFormatScope(const NumberFormatScope&) = delete;
    NumberFormatScope& operator=(const NumberFormatScope&) = delete;
};

} // namespace p9ktest
