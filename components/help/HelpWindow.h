#pragma once
// The program's own help window: pages and pictures come from the compiled
// help file only; links that lead outside it go to the desktop, nothing is
// fetched. HtmlHelpViewer is the entry point the help manager binds.
#include "help/ChmFile.h"

#include <QTextBrowser>
#include <cstdint>
#include <memory>

class THelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    // Shows a member page of the file ("/main.htm"); false when it has none,
    // and the not-found page is shown.
    bool ShowPage(const QString& file, const std::string& page);
    // Shows the page of a context number, or the not-found page.
    bool ShowContext(const QString& file, uint32_t context);
    QString CurrentPage() const { return m_page; }
    // The shared window, made on first use; null after CloseAll.
    static THelpWindow* Instance(bool create);
    static void CloseAll();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void ShowNotFound(const QString& what);
    void FollowLink(const QUrl& url);

    std::unique_ptr<CChmFile> m_file;
    QString m_page;
};

// HTML help commands the help manager uses.
enum : unsigned {
    HH_DISPLAY_TOPIC = 0x00,
    HH_HELP_CONTEXT = 0x0F,
    HH_CLOSE_ALL = 0x12,
    HH_INITIALIZE = 0x1C,
    HH_UNINITIALIZE = 0x1D,
};

// The help viewer's entry: owner window, file (for HH_DISPLAY_TOPIC
// "file::/topic"), command and its data; the help window or null.
QWidget* HtmlHelpViewer(QWidget* owner, const char* file, unsigned command, uintptr_t data);
