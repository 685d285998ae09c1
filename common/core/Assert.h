#pragma once
// The assertion report of the whole system: one system-modal error box
// (through the prompt hook) naming the build date, the source file, the
// function, the line and the failed expression, asking whether to end the
// program. Yes ends the process at once (std::abort); No returns.
#include <QString>

void AssertFunction(const char* buildDate, const char* sourceFile, const char* function, int line,
                    const QString& expression);
void AssertFunction(const char* buildDate, const char* sourceFile, const char* function, int line,
                    const wchar_t* expression);
// The same report for a failure while a command was processed; the message
// also goes to the log-event subscribers (code 0) before the box is shown.
void PAssertFunction(const char* buildDate, const char* sourceFile, const char* function, int line,
                     const QString& expression, const char* command);

namespace Torvel {
// The report line and the box text AssertFunction shows (for callers that
// need the text without the box).
QString AssertReportText(const char* buildDate, const char* sourceFile, const char* function, int line,
                         const QString& expression);
} // namespace Torvel
