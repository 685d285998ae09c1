#pragma once
// CHelpManager: the program's help. It takes the application's help event, so
// that F1 in a window with a help context opens that context; opens a
// context number or a topic on request; and binds the help viewer when the
// help file is set.
#include "core/HelpEvent.h"

#include <QString>
#include <cstdint>

class QWidget;

class CHelpManager {
public:
    // The viewer's entry: owner, file text, HTML help command, data.
    using HtmlHelpFunction = QWidget* (*)(QWidget* owner, const char* file, unsigned command, uintptr_t data);

    // The text is not used.
    explicit CHelpManager(const QString& unused = QString());
    // Puts the previous help event back and closes help.
    ~CHelpManager();
    CHelpManager(const CHelpManager&) = delete;
    CHelpManager& operator=(const CHelpManager&) = delete;

    // 0 when the file exists and the viewer is bound; -1 for a missing file
    // (after a warning naming it), or LoadHtmlHelp's error.
    [[nodiscard]] int SetHtmlHelpFile(const QString& path);
    // 0, or -1 with a message while no help file is set.
    [[nodiscard]] int ShowContext(int number);
    [[nodiscard]] int ShowTopic(const QString& topic);
    // Closes every help window and unbinds the viewer; always true.
    bool CloseHtmlHelp();
    // Binds the viewer; 0.
    int LoadHtmlHelp();
    // The application's help event.
    bool OnHelpEvent(uint16_t command, intptr_t data, bool& callHelp);

    Torvel::HelpEvent PrevOnHelp;
    uint32_t Cookie = 0;
    QString HelpFile;
    QWidget* HelpWindow = nullptr;
    bool Available = false;

    // Process-wide: whether a viewer is bound, and its entry.
    static bool HelpModule;
    static HtmlHelpFunction HtmlHelpEntry;
    // The viewer LoadHtmlHelp binds: the program's own help window; tests
    // put a recording entry here.
    static HtmlHelpFunction HtmlHelpProvider;
};
