#pragma once
// The program's own help window: pages and pictures come from the compiled
// help file only; links that lead outside it go to the desktop, nothing is
// fetched. Back and forward, the file's contents and index beside the page,
// a title that follows the page. It opens beside the window that asked for
// it, stays usable over a modal dialog and never keeps the program running.
// HtmlHelpViewer is the entry point the help manager binds.
#include "help/ChmFile.h"
#include "help/HelpSitemap.h"

#include <QPointer>
#include <QRect>
#include <QTextBrowser>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TKelFormStyler;

// The page view: its resources are members of the help file.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    // Shift+F10 and the menu key open the page's menu at the caret.
    explicit THelpBrowser(QWidget* parent = nullptr);
    void SetFile(const CChmFile* file) { m_file = file; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    // The page's own menu, in Russian and the theme's look: back, forward,
    // copy, the link's address (the link under the pointer, or the one
    // chosen by the keys), select all.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    const CChmFile* m_file = nullptr;
};

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    ~THelpWindow() override;
    // Shows a member page of the file ("/main.htm"); false when it has none,
    // and the not-found page is shown.
    [[nodiscard]] bool ShowPage(const QString& file, const std::string& page);
    // Shows the page of a context number, or the not-found page.
    [[nodiscard]] bool ShowContext(const QString& file, uint32_t context);
    QString CurrentPage() const { return m_page; }
    THelpBrowser* Browser() const { return m_browser; }
    QTreeWidget* ContentsTree() const { return m_contents; }
    QListWidget* IndexList() const { return m_index; }
    QLineEdit* IndexFilter() const { return m_indexFilter; }
    QTabWidget* Tabs() const { return m_tabs; }
    QAction* BackAction() const { return m_back; }
    QAction* ForwardAction() const { return m_forward; }
    QToolBar* ToolBar() const { return m_toolBar; }
    TKelFormStyler* FormStyler() const { return m_formStyler; }
    // The shared window, made on first use; null after CloseAll.
    static THelpWindow* Instance(bool create);
    static void CloseAll();

    // Where a window of size `wanted` goes beside `asking` (frame
    // rectangles) within `available`: right of it, else left, else below,
    // else above, never narrower than `leastWidth`; where no side has room,
    // on the side with the most, and beside a dialog as narrow as it may be
    // and in the tallest band of the screen where it covers none of
    // `keepClear` (the dialog's buttons); where no such band is as tall as
    // `leastHeight`, clear of the lowest row of them only.
    static QRect PlaceBeside(const QRect& asking, const QRect& available, const QSize& wanted,
                             int leastWidth = 0, const std::vector<QRect>& keepClear = {},
                             int leastHeight = 0);
    // The least width of the page view that shows the page's widest word
    // (or picture) whole.
    int PageLeastWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Becomes a window of the modal one (input reaches only a modal window
    // and the windows it owns) or, with none, a window of its own.
    void FollowModal(QWidget* modal);
    // Links in a colour that reads on the page's background.
    void UpdateLinkColour();
    // The index filter's hint in a colour that reads on the box as body text.
    void UpdateHintColour();
    // Splits the window's width between the contents and the page: the page
    // never narrower than its least width; a contents pane that would be
    // too narrow to read is folded.
    void FitPanes(int total);
    // The window is never narrower than the page's widest word beside a
    // folded contents pane (nor than the screen).
    void UpdateLeastWidth();
    void UpdateChosenRows();
    void OpenFile(const QString& file);
    void ShowNotFound(const QString& what);
    void FollowLink(const QUrl& url);
    void PageChanged();
    void Present();
    // The file's contents (".hhc") or index (".hhk") page; empty without one.
    std::vector<SHelpSitemapEntry> ReadSitemap(const char* extension) const;
    void FillContents();
    void FillIndex();
    void FilterIndex(const QString& text);
    void OpenIndexItem();
    // The page address ("chm:/main.htm#part") a sitemap's "Local" names.
    std::string PageUrlOf(const std::string& local) const;

    std::unique_ptr<CChmFile> m_file;
    QString m_page;
    THelpBrowser* m_browser = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    QListWidget* m_index = nullptr;
    bool m_syncing = false;
    // The modal window the help window was last shown over.
    QPointer<QWidget> m_over;
    // Placed smaller than it was beside a window that left it too little
    // room; the next placement starts again from the size it had before.
    bool m_squeezed = false;
    QSize m_normalSize;
    int m_pageLeast = 0;
    TKelFormStyler* m_formStyler = nullptr;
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
