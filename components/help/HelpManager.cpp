/*
 * Routes help requests to a single viewer function, called with different commands.
 * SetHtmlHelpFile has to succeed first: it binds the function, stores the path and sets Available,
 * which the two Show methods and the event handler test. CloseHtmlHelp unbinds the function but
 * leaves Available and the path as they are.
 */
#include "help/HelpManager.h"

#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "help/HelpWindow.h"

#include <QFileInfo>

bool CHelpManager::HelpModule = false;
CHelpManager::HtmlHelpFunction CHelpManager::HtmlHelpEntry = nullptr;
CHelpManager::HtmlHelpFunction CHelpManager::HtmlHelpProvider = &HtmlHelpViewer;

CHelpManager::CHelpManager(const QString&) {
    PrevOnHelp = Torvel::ApplicationHelpEvent();
    Torvel::SetApplicationHelpEvent([this](uint16_t command, intptr_t data, bool& callHelp) {
        return OnHelpEvent(command, data, callHelp);
    });
}

CHelpManager::~CHelpManager() {
    // The installed handler captures this, so it has to be replaced before the object is gone.
    Torvel::SetApplicationHelpEvent(PrevOnHelp);
    CloseHtmlHelp();
}

int CHelpManager::SetHtmlHelpFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        KelMessageBox(nullptr, QStringLiteral("Не найден файл справки\n") + path,
                      _("Ошибка при инициализации HTML Help"), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
        return -1;
    }
    const int loaded = LoadHtmlHelp();
    if (loaded != 0)
        return loaded;
    HelpFile = path;
    // Initialising passes the address of Cookie for the viewer to fill; HH_UNINITIALIZE later
    // passes its value back.
    HtmlHelpEntry(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<uintptr_t>(&Cookie));
    Available = true;
    return 0;
}

int CHelpManager::LoadHtmlHelp() {
    // The viewer is part of the package: nothing to look up or load.
    HtmlHelpEntry = HtmlHelpProvider;
    HelpModule = HtmlHelpEntry != nullptr;
    return 0;
}

int CHelpManager::ShowContext(int number) {
    // Both are tested because Available stays true after CloseHtmlHelp has cleared the entry.
    if (!Available || !HtmlHelpEntry) {
        KelMessageBox(nullptr, QStringLiteral("Не найден файл справки\n errorcode=3 (ShowContext)"),
                      QString(), MB_OK);
        return -1;
    }
    // The UTF-8 text is a temporary that lives only until this call returns. Going through
    // uint32_t keeps a negative number from being sign-extended: -1 is passed as 0xFFFFFFFF.
    HelpWindow = HtmlHelpEntry(nullptr, HelpFile.toUtf8().constData(), HH_HELP_CONTEXT,
                               static_cast<uintptr_t>(static_cast<uint32_t>(number)));
    return 0;
}

int CHelpManager::ShowTopic(const QString& topic) {
    if (!Available || !HtmlHelpEntry) {
        KelMessageBox(nullptr, QStringLiteral("Не найден файл справки\n errorcode=2 (ShowTopic)"), QString(),
                      MB_OK);
        return -1;
    }
    HelpWindow = HtmlHelpEntry(nullptr, (HelpFile + QStringLiteral("::/") + topic).toUtf8().constData(),
                               HH_DISPLAY_TOPIC, 0);
    return 0;
}

bool CHelpManager::CloseHtmlHelp() {
    if (HelpModule && HtmlHelpEntry) {
        HtmlHelpEntry(nullptr, nullptr, HH_CLOSE_ALL, 0);
        HtmlHelpEntry(nullptr, nullptr, HH_UNINITIALIZE, Cookie);
    }
    HelpModule = false;
    HtmlHelpEntry = nullptr;
    return true;
}

bool CHelpManager::OnHelpEvent(uint16_t command, intptr_t data, bool& callHelp) {
    // Without a help file events are declined, except HELP_QUIT, which falls through to the next
    // test and returns true with callHelp untouched.
    if (!Available && command != Torvel::HELP_QUIT)
        return false;
    if (command != Torvel::HELP_CONTEXT && command != Torvel::HELP_CONTEXTPOPUP)
        return true;
    if (HtmlHelpEntry)
        HelpWindow = HtmlHelpEntry(nullptr, HelpFile.toUtf8().constData(), HH_HELP_CONTEXT,
                                   static_cast<uintptr_t>(data));
    callHelp = false;
    return true;
}
