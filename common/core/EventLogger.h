#pragma once
// The process-wide list of log-event subscribers and the texts of system
// error codes.
#include <QString>

// A subscriber: (text, its context, event code); the result is ignored.
using LogEventCallback = int (*)(const QString& text, void* context, short code);

// Appends the pair (duplicates allowed); 0.
int LogEventSubscribe(LogEventCallback callback, void* context);
// Removes the most recently added entry equal to the pair: 0, or -1 when none.
[[nodiscard]] int LogEventUnsubscribe(LogEventCallback callback, void* context);
// Calls every subscriber, newest first. A subscriber may (un)subscribe from
// inside its callback: one added then is not called for this event.
void LogEvent(const QString& text, short code, bool unused = false);
// Offered to the package's users; does nothing.
void LogMessage(const QString& text, const QString& source, bool unused);

// The system's text for an error number; the translated "Неизвестная ошибка"
// when the system has none.
QString GetErrorMessage(unsigned code);
// GetErrorMessage of the calling thread's errno.
QString GetLastErrorMessage();
