#pragma once
// The translated message box of every window, with the flags and results of
// the classic system message box, and its queued form for other threads.
#include <QString>

class QWidget;

// Buttons (flags & 0x0F)
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons (flags & 0xF0)
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// Default button (flags & 0xF00)
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
// Modality; accepted and otherwise ignored by KelMessageBox
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
// Results
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box modally on the GUI thread (through the prompt hook) and
// returns the pressed button's identifier. The owner is accepted and unused:
// the box is centred on the screen.
int KelMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// Queues the same box from any thread; it is shown when the GUI thread next
// processes its events (custom event 1579). Non-zero when queued, 0 when
// there is no application to post to.
int MessageBoxAsync(QWidget* owner, const QString& text, const QString& caption, unsigned flags);
// Boxes queued and not yet shown.
int PendingMessageBoxCount();

// Event number of the queued box.
constexpr int WM_SHOW_MESSAGE_BOX = 1579;
