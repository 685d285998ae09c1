#pragma once
// Places a code page 1251 text on the system clipboard.

// True when the text is on the clipboard; false without a GUI application or text.
[[nodiscard]] bool CopyTextToClipboard(const char* text);
