/*
 * Turns the details of a failed check into a translated report and lets the user choose whether
 * the program goes on. Both kinds of entry point build the report line through AssertReportText,
 * wrap it in their own introduction and end in ShowReport. No state is kept between calls, and a
 * caller must be ready to continue, since control comes back unless the answer is Yes.
 */
#include "core/Assert.h"

#include "core/EventLogger.h"
#include "text/FormatString.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"

#include <cstdlib>

namespace {

QString Narrow(const char* s) {
    // A null pointer gives an empty string, so a report can still be built when a detail is
    // absent.
    return s ? QString::fromLocal8Bit(s) : QString();
}

// Name and extension of a source path given with or without drive and folders.
QString FileNameOnly(const char* path) {
    QString p = Narrow(path);
    // lastIndexOf gives -1 for a separator that is absent, so a bare name has cut -1 and is kept
    // whole; "C:\src\a.cpp" has cut 6 and leaves "a.cpp".
    qsizetype cut = std::max(
        {p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char(':'))});
    QString name = p.mid(cut + 1);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without an extension still ends in a dot: "Makefile" becomes "Makefile.", and a null
    // path becomes ".".
    if (dot < 0)
        return name + QLatin1Char('.');
    return name;
}

void ShowReport(const QString& message) {
    // The question is joined on only here, so the logged message does not contain it.
    const QString question = _("\r\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш "
                               "Ctrl-C\r\n\r\nПрервать выполнение программы?");
    int r = KelMessageBox(nullptr, message + question, _("Ошибка"), MB_YESNO | MB_ICONERROR | MB_SYSTEMMODAL);
    if (r == IDYES)
        std::abort();
}

} // namespace

namespace Torvel {
QString AssertReportText(const char* buildDate, const char* sourceFile, const char* function, int line,
                         const QString& expression) {
    // Placeholders count from zero in argument order, so the file (%1) can stand before the build
    // date (%0).
    return FormatString(_("Файл %1 (%0), функция %2 строка %3\r\n%4\r\n"), Narrow(buildDate),
                        FileNameOnly(sourceFile), Narrow(function), QString::number(line), expression);
}
} // namespace Torvel

void AssertFunction(const char* buildDate, const char* sourceFile, const char* function, int line,
                    const QString& expression) {
    const QString report = Torvel::AssertReportText(buildDate, sourceFile, function, line, expression);
    ShowReport(FormatString(_("Во время выполнения программы возникла неизвестная ошибка.\r\n\r\n"
                              "Информация об ошибке:\r\n%0"),
                            report));
}

void AssertFunction(const char* buildDate, const char* sourceFile, const char* function, int line,
                    const wchar_t* expression) {
    // Both branches yield a QString, which selects the other overload instead of calling this one
    // again.
    AssertFunction(buildDate, sourceFile, function, line,
                   expression ? QString::fromWCharArray(expression) : QString());
}

void PAssertFunction(const char* buildDate, const char* sourceFile, const char* function, int line,
                     const QString& expression, const char* command) {
    const QString report = Torvel::AssertReportText(buildDate, sourceFile, function, line, expression);
    const QString message = FormatString(_("При обработке команды \"%0\" возникла неизвестная ошибка.\r\n\r\n"
                                           "Информация об ошибке:\r\n%1"),
                                         Narrow(command), report);
    // Logged first because ShowReport does not return when the user answers Yes.
    LogEvent(message, 0, false);
    ShowReport(message);
}
