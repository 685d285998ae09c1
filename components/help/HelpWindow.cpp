#include "help/HelpWindow.h"

#include "core/Translate.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace {

QPointer<THelpWindow>& SharedHelpWindow() {
    static QPointer<THelpWindow> window;
    return window;
}

} // namespace

THelpWindow::THelpWindow(QWidget* parent) : QTextBrowser(parent) {
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    resize(760, 560);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
}

THelpWindow* THelpWindow::Instance(bool create) {
    QPointer<THelpWindow>& w = SharedHelpWindow();
    if (!w && create)
        w = new THelpWindow(nullptr);
    return w;
}

void THelpWindow::CloseAll() {
    if (THelpWindow* w = SharedHelpWindow())
        delete w;
}

bool THelpWindow::ShowPage(const QString& file, const std::string& page) {
    if (!m_file || m_file->Path() != file)
        m_file = std::make_unique<CChmFile>(file);
    QByteArray html;
    if (page.empty() || !m_file->Read(page, html)) {
        ShowNotFound(QString::fromStdString(page));
        return false;
    }
    m_page = QString::fromStdString(page);
    setSource(QUrl(QStringLiteral("chm:") + m_page), QTextDocument::HtmlResource);
    const QString title = documentTitle();
    setWindowTitle(title.isEmpty() ? _("Справка") : title);
    show();
    raise();
    return true;
}

bool THelpWindow::ShowContext(const QString& file, uint32_t context) {
    if (!m_file || m_file->Path() != file)
        m_file = std::make_unique<CChmFile>(file);
    const std::string page = m_file->ContextPage(context);
    if (page.empty()) {
        ShowNotFound(QString::number(context));
        return false;
    }
    return ShowPage(file, page);
}

void THelpWindow::ShowNotFound(const QString& what) {
    m_page.clear();
    setHtml(QStringLiteral("<html><body><h2>") + _("Раздел справки не найден").toHtmlEscaped() +
            QStringLiteral("</h2><p>") + what.toHtmlEscaped() + QStringLiteral("</p></body></html>"));
    setWindowTitle(_("Справка"));
    show();
    raise();
}

QVariant THelpWindow::loadResource(int type, const QUrl& name) {
    // Only members of the help file: a page or picture outside it stays empty.
    if (!m_file)
        return QVariant();
    QString path = name.scheme() == QLatin1String("chm") || name.scheme().isEmpty() ? name.path() : QString();
    if (path.isEmpty())
        return QVariant();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QByteArray data;
    if (!m_file->Read(path.toStdString(), data))
        return QVariant();
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(data);
    return data;
}

void THelpWindow::FollowLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    // A link inside the file: its path relative to the page shown.
    const QUrl target = QUrl(QStringLiteral("chm:") + m_page).resolved(url);
    if (m_file && (target.scheme() == QLatin1String("chm") || target.scheme().isEmpty()))
        ShowPage(m_file->Path(), target.path().toStdString());
}

QWidget* HtmlHelpViewer(QWidget*, const char* file, unsigned command, uintptr_t data) {
    switch (command) {
    case HH_INITIALIZE:
        if (data)
            *reinterpret_cast<uint32_t*>(data) = 1;
        return nullptr;
    case HH_UNINITIALIZE:
        return nullptr;
    case HH_CLOSE_ALL:
        THelpWindow::CloseAll();
        return nullptr;
    case HH_HELP_CONTEXT: {
        THelpWindow* w = THelpWindow::Instance(true);
        w->ShowContext(QString::fromUtf8(file ? file : ""), static_cast<uint32_t>(data));
        return w;
    }
    case HH_DISPLAY_TOPIC: {
        const QString text = QString::fromUtf8(file ? file : "");
        const int split = text.indexOf(QStringLiteral("::/"));
        THelpWindow* w = THelpWindow::Instance(true);
        if (split < 0)
            w->ShowPage(text, std::string());
        else
            w->ShowPage(text.left(split), (QLatin1Char('/') + text.mid(split + 3)).toStdString());
        return w;
    }
    default:
        return nullptr;
    }
}
