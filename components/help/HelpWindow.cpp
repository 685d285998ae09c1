#include "help/HelpWindow.h"

#include "help/WrappedRows.h"

#include "buttons/KelButton.h"
#include "controls/ContextMenuLook.h"
#include "controls/KeyboardMenu.h"
#include "core/Translate.h"
#include "gui/KelColor.h"
#include "theme/KelStyleManager.h"
#include "theme/ChosenRowLook.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolBar>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Links read at least as well as body text must (4.5:1) as painted: their
// thin strokes are smoothed into the page, which at the body size costs the
// colour about a third of its contrast, so the colour itself reads at 7:1.
constexpr double kLinkContrast = 7.0;

// The margins either side of the text of an item view's row, together.
int ItemTextMargins(const QWidget* view) {
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// The width the longest title of the contents takes on one line, with its
// indentation.
int TitlesWidth(QTreeWidget* contents) {
    int widest = 0;
    for (QTreeWidgetItemIterator it(contents); *it; ++it) {
        int depth = contents->rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        widest = std::max(widest, depth * contents->indentation() +
                                      contents->fontMetrics().horizontalAdvance((*it)->text(0)));
    }
    return widest + ItemTextMargins(contents);
}

// The width of the contents pane in a window `total` wide: as wide as the
// longest title needs (the tab page's frame and margins take about 12
// pixels more), at least 220, and at most two fifths of the window; never
// narrower than its tabs, whose captions stay whole. A title longer than
// the pane wraps.
int ContentsPaneWidth(QTabWidget* tabs, QTreeWidget* contents, int total) {
    const int titles = TitlesWidth(contents) + 2 * contents->frameWidth() + 12;
    return std::max(tabs->minimumSizeHint().width(), std::min(std::max(220, titles), total * 2 / 5));
}

QPointer<THelpWindow>& SharedHelpWindow() {
    static QPointer<THelpWindow> window;
    return window;
}

constexpr int kHelpPageRole = Qt::UserRole;
// The help window narrows down to this before it covers the window that asked.
constexpr int kMinHelpWidth = 360;
constexpr int kMinHelpHeight = 300;
// A contents pane narrower than this shows too little of its titles to be
// of use: it is folded and the page takes the width.
constexpr int kLeastPaneWidth = 100;
// The index filter's hint is read as body text is.
constexpr double kHintContrast = 4.5;

// The free bands of [top, bottom] that none of the spans covers, tallest
// first (ties: the upper one).
std::vector<std::pair<int, int>> FreeBands(int top, int bottom, std::vector<std::pair<int, int>> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> free;
    int from = top;
    for (const auto& [a, b] : spans) {
        if (a > from)
            free.emplace_back(from, std::min(a - 1, bottom));
        from = std::max(from, b + 1);
        if (from > bottom)
            break;
    }
    if (from <= bottom)
        free.emplace_back(from, bottom);
    std::stable_sort(free.begin(), free.end(),
                     [](const auto& x, const auto& y) { return x.second - x.first > y.second - y.first; });
    return free;
}

QUrl HelpPageUrl(const std::string& page) {
    return QUrl(QStringLiteral("chm:") + QString::fromStdString(page));
}

} // namespace

QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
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

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    TKeyboardMenu::Install(this, viewport(), [this] { return cursorRect().bottomLeft(); });
}

void THelpBrowser::contextMenuEvent(QContextMenuEvent* e) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* back = menu->addAction(_("Назад"), this, &QTextBrowser::backward);
    back->setEnabled(isBackwardAvailable());
    QAction* forward = menu->addAction(_("Вперёд"), this, &QTextBrowser::forward);
    forward->setEnabled(isForwardAvailable());
    menu->addSeparator();
    QAction* copy = menu->addAction(_("Копировать"), this, &QTextBrowser::copy);
    copy->setEnabled(textCursor().hasSelection());
    // A link chosen by Tab is the selection the keys' menu opens under.
    const QTextCursor chosen = textCursor();
    const QString link = e->reason() == QContextMenuEvent::Keyboard
                             ? (chosen.hasSelection() ? chosen.charFormat().anchorHref() : QString())
                             : anchorAt(e->pos());
    if (!link.isEmpty()) {
        const QUrl target = source().resolved(QUrl(link));
        menu->addAction(_("Копировать адрес ссылки"), this,
                        [target] { QApplication::clipboard()->setText(target.toString()); });
    }
    menu->addAction(_("Выделить всё"), this, &QTextBrowser::selectAll);
    GiveOwnersMenuLook(menu, this);
    menu->popup(e->globalPos());
    e->accept();
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    // An open help window neither keeps the program running nor holds up
    // the main window's end: it closes with the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(_("Справка"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back = m_toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), _("Назад"));
    m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_back->setEnabled(false);
    m_forward = m_toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), _("Вперёд"));
    m_forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    m_forward->setEnabled(false);
    layout->addWidget(m_toolBar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_tabs = new QTabWidget(splitter);
    m_contents = new QTreeWidget(m_tabs);
    m_contents->setHeaderHidden(true);
    m_contents->setColumnCount(1);
    // Titles stay whole: one longer than the pane wraps at its width.
    m_contents->header()->setStretchLastSection(true);
    m_contents->setWordWrap(true);
    new CWrappedRows(m_contents);
    // The tabs' captions stay whole: the pane is never narrower than they
    // are (the splitter folds it rather), and they never scroll.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->addTab(m_contents, _("Содержание"));
    auto* indexPage = new QWidget(m_tabs);
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(2, 2, 2, 2);
    m_indexFilter = new QLineEdit(indexPage);
    TPlainFocusMark::Mark(m_indexFilter);
    m_indexFilter->setPlaceholderText(_("Введите ключевое слово"));
    m_index = new QListWidget(indexPage);
    m_index->setResizeMode(QListView::Adjust);
    m_index->setWordWrap(true);
    new CWrappedRows(m_index);
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(indexPage, _("Указатель"));
    m_browser = new THelpBrowser(splitter);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    // Lines break between words only: a window placed narrow beside a dialog
    // had broken a heading inside a word; a word wider than the page
    // scrolls sideways instead.
    m_browser->setWordWrapMode(QTextOption::WordWrap);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});
    layout->addWidget(splitter, 1);
    resize(760, 560);

    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { PageChanged(); });
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_syncing || !item)
            return;
        const QString url = item->data(0, kHelpPageRole).toString();
        if (!url.isEmpty())
            FollowLink(QUrl(url));
    });
    connect(m_indexFilter, &QLineEdit::textEdited, this, &THelpWindow::FilterIndex);
    connect(m_indexFilter, &QLineEdit::returnPressed, this, &THelpWindow::OpenIndexItem);
    connect(m_index, &QListWidget::itemActivated, this, [this] { OpenIndexItem(); });

    // The program's theme, now and at every change, as its other windows.
    m_formStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(m_formStyler);
    UpdateLinkColour();
    UpdateChosenRows();
    UpdateHintColour();
}

THelpWindow::~THelpWindow() {
    UnregisterStyleSubscriber(m_formStyler);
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

void THelpWindow::OpenFile(const QString& file) {
    if (m_file && m_file->Path() == file)
        return;
    m_browser->SetFile(nullptr);
    m_file = std::make_unique<CChmFile>(file);
    m_browser->SetFile(m_file.get());
    m_browser->clearHistory();
    FillContents();
    FillIndex();
}

std::string THelpWindow::PageUrlOf(const std::string& local) const {
    // "file.chm::/page.htm" names a page of this file by the file's name.
    std::string page = local;
    if (const std::size_t sep = page.find("::"); sep != std::string::npos)
        page = page.substr(sep + 2);
    const QUrl url = QUrl(QStringLiteral("chm:/")).resolved(QUrl(QString::fromStdString(page)));
    return url.scheme() == QLatin1String("chm") ? url.toString().toStdString() : std::string();
}

std::vector<SHelpSitemapEntry> THelpWindow::ReadSitemap(const char* extension) const {
    QByteArray data;
    for (const std::string& member : m_file->Members())
        if (QString::fromStdString(member).endsWith(QLatin1String(extension), Qt::CaseInsensitive) &&
            m_file->Read(member, data))
            return ParseHelpSitemap(
                std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    return {};
}

void THelpWindow::FillContents() {
    m_contents->clear();
    if (!m_file)
        return;
    const std::vector<SHelpSitemapEntry> entries = ReadSitemap(".hhc");
    struct Adder {
        const THelpWindow* self;
        void Add(const std::vector<SHelpSitemapEntry>& list, QTreeWidget* tree, QTreeWidgetItem* parent) {
            for (const SHelpSitemapEntry& e : list) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                item->setText(0, e.Name);
                if (!e.Local.empty())
                    item->setData(0, kHelpPageRole, QString::fromStdString(self->PageUrlOf(e.Local)));
                Add(e.Children, tree, item);
            }
        }
    };
    Adder{this}.Add(entries, m_contents, nullptr);
    m_contents->expandAll();
    if (auto* splitter = qobject_cast<QSplitter*>(m_tabs->parentWidget())) {
        const int total = splitter->isVisible() ? splitter->width() : width();
        const int pane = ContentsPaneWidth(m_tabs, m_contents, total);
        splitter->setSizes({pane, total - pane});
    }
}

void THelpWindow::FillIndex() {
    m_index->clear();
    m_indexFilter->clear();
    if (!m_file)
        return;
    const std::vector<SHelpSitemapEntry> index = ReadSitemap(".hhk");
    std::vector<std::pair<QString, QString>> keywords;
    struct Walker {
        const THelpWindow* self;
        std::vector<std::pair<QString, QString>>& out;
        void Walk(const std::vector<SHelpSitemapEntry>& list) {
            for (const SHelpSitemapEntry& e : list) {
                if (!e.Name.isEmpty())
                    out.emplace_back(e.Name, e.Local.empty()
                                                 ? QString()
                                                 : QString::fromStdString(self->PageUrlOf(e.Local)));
                Walk(e.Children);
            }
        }
    };
    Walker{this, keywords}.Walk(index);
    std::stable_sort(keywords.begin(), keywords.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [name, url] : keywords) {
        auto* item = new QListWidgetItem(name, m_index);
        item->setData(kHelpPageRole, url);
    }
}

void THelpWindow::FilterIndex(const QString& text) {
    // The first keyword that starts with the typed text is selected.
    for (int i = 0; i < m_index->count(); ++i)
        if (m_index->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
            m_index->setCurrentRow(i);
            m_index->scrollToItem(m_index->item(i), QAbstractItemView::PositionAtTop);
            return;
        }
}

void THelpWindow::OpenIndexItem() {
    const QListWidgetItem* item = m_index->currentItem();
    if (!item)
        return;
    const QString url = item->data(kHelpPageRole).toString();
    if (!url.isEmpty())
        FollowLink(QUrl(url));
}

bool THelpWindow::ShowPage(const QString& file, const std::string& page) {
    OpenFile(file);
    QByteArray html;
    if (page.empty() || !m_file->Read(page, html)) {
        ShowNotFound(QString::fromStdString(page));
        return false;
    }
    const QUrl url = HelpPageUrl(page);
    if (m_browser->source() == url)
        m_browser->reload(); // the not-found text may stand in its place
    else
        m_browser->setSource(url, QTextDocument::HtmlResource);
    PageChanged();
    Present();
    return true;
}

bool THelpWindow::ShowContext(const QString& file, uint32_t context) {
    OpenFile(file);
    const std::string page = m_file->ContextPage(context);
    if (page.empty()) {
        ShowNotFound(QString::number(context));
        return false;
    }
    return ShowPage(file, page);
}

void THelpWindow::ShowNotFound(const QString& what) {
    m_page.clear();
    m_browser->setHtml(QStringLiteral("<html><body><h2>") + _("Раздел справки не найден").toHtmlEscaped() +
                       QStringLiteral("</h2><p>") + what.toHtmlEscaped() +
                       QStringLiteral("</p></body></html>"));
    setWindowTitle(_("Справка"));
    UpdateLeastWidth();
    Present();
}

void THelpWindow::PageChanged() {
    m_page = m_browser->source().path();
    UpdateLeastWidth();
    // A page with a wider word than the last takes room from the contents.
    if (isVisible() && m_browser->width() < PageLeastWidth())
        if (QWidget* splitter = m_tabs->parentWidget())
            FitPanes(splitter->width());
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? _("Справка") : title);
    m_back->setEnabled(m_browser->isBackwardAvailable());
    m_forward->setEnabled(m_browser->isForwardAvailable());
    // The contents follow the page without opening it again.
    m_syncing = true;
    QTreeWidgetItem* match = nullptr;
    for (QTreeWidgetItemIterator it(m_contents); *it && !match; ++it)
        if (QUrl((*it)->data(0, kHelpPageRole).toString()).path() == m_page)
            match = *it;
    m_contents->setCurrentItem(match);
    m_syncing = false;
}

void THelpWindow::FollowLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    if (!m_file)
        return;
    // A link inside the file: its path relative to the page shown.
    const QUrl base = m_page.isEmpty() ? QUrl(QStringLiteral("chm:/")) : m_browser->source();
    const QUrl target = base.resolved(url);
    if (target.scheme() != QLatin1String("chm") && !target.scheme().isEmpty())
        return;
    QByteArray html;
    if (!m_file->Read(target.path().toStdString(), html)) {
        ShowNotFound(target.path());
        return;
    }
    m_browser->setSource(target, QTextDocument::HtmlResource);
    PageChanged();
}

QRect THelpWindow::PlaceBeside(const QRect& asking, const QRect& available, const QSize& wanted,
                               int leastWidth, const std::vector<QRect>& keepClear, int leastHeight) {
    QSize full = wanted.boundedTo(available.size());
    // Narrower than this the page would be cut (or, for a short page, the
    // window would be of little use).
    const int least =
        std::min(available.width(), std::max(std::min(full.width(), kMinHelpWidth), leastWidth));
    full.setWidth(std::max(full.width(), least));
    auto clampY = [&](int y, int h) { return std::clamp(y, available.top(), available.bottom() - h + 1); };
    auto clampX = [&](int x, int w) { return std::clamp(x, available.left(), available.right() - w + 1); };
    const int right = available.right() - asking.right();
    const int left = asking.left() - available.left();
    const int below = available.bottom() - asking.bottom();
    const int above = asking.top() - available.top();
    for (const int minWidth : {full.width(), least}) {
        if (right >= minWidth) {
            const int w = std::min(full.width(), right);
            return QRect(asking.right() + 1, clampY(asking.top(), full.height()), w, full.height());
        }
        if (left >= minWidth) {
            const int w = std::min(full.width(), left);
            return QRect(asking.left() - w, clampY(asking.top(), full.height()), w, full.height());
        }
    }
    for (const int minHeight : {full.height(), std::min(full.height(), kMinHelpHeight)}) {
        if (below >= minHeight) {
            const int h = std::min(full.height(), below);
            return QRect(clampX(asking.left(), full.width()), asking.bottom() + 1, full.width(), h);
        }
        if (above >= minHeight) {
            const int h = std::min(full.height(), above);
            return QRect(clampX(asking.left(), full.width()), asking.top() - h, full.width(), h);
        }
    }
    // No side has room: the roomier side, as little over the window as the
    // screen allows; beside a dialog also as narrow as the page allows, and
    // clear of what is to stay in sight there, on whichever side that leaves
    // the taller window (the roomier one when both are alike).
    const int w = keepClear.empty() ? full.width() : std::clamp(std::max(right, left), least, full.width());
    const auto clearOf = [&](const std::vector<QRect>& clear) {
        QRect best;
        for (const bool toRight : {right >= left, right < left}) {
            const int x = toRight ? clampX(asking.right() + 1, w) : clampX(asking.left() - w, w);
            std::vector<std::pair<int, int>> covered;
            for (const QRect& k : clear)
                if (k.right() >= x && k.left() < x + w)
                    covered.emplace_back(k.top(), k.bottom());
            const std::vector<std::pair<int, int>> bands =
                FreeBands(available.top(), available.bottom(), covered);
            QRect r(x, clampY(asking.top(), full.height()), w, full.height());
            if (!bands.empty()) {
                const auto [top, bottom] = bands.front();
                const int h = std::min(full.height(), bottom - top + 1);
                r = QRect(x, std::clamp(asking.top(), top, bottom - h + 1), w, h);
            }
            if (best.isNull() || r.height() > best.height())
                best = r;
            if (clear.empty())
                break;
        }
        return best;
    };
    const QRect best = clearOf(keepClear);
    if (keepClear.empty() || best.height() >= leastHeight)
        return best;
    // No band between the buttons holds the window, which would grow out of
    // it over them: only the lowest row of buttons, the ones that accept or
    // close the dialog, stays in sight.
    int lowest = keepClear.front().top();
    for (const QRect& k : keepClear)
        lowest = std::max(lowest, k.top());
    std::vector<QRect> closing;
    for (const QRect& k : keepClear)
        if (k.bottom() >= lowest)
            closing.push_back(k);
    return clearOf(closing);
}

int THelpWindow::PageLeastWidth() const {
    // Laid out in no width, every word stands on a line of its own: the
    // document is then as wide as its widest word or picture.
    std::unique_ptr<QTextDocument> doc(m_browser->document()->clone());
    doc->setTextWidth(0);
    const int page = static_cast<int>(std::ceil(doc->size().width()));
    return page + 2 * m_browser->frameWidth() + m_browser->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void THelpWindow::FitPanes(int total) {
    auto* splitter = m_tabs->parentWidget() ? qobject_cast<QSplitter*>(m_tabs->parentWidget()) : nullptr;
    if (!splitter)
        return;
    const int room = total - splitter->handleWidth();
    const int page = PageLeastWidth();
    int pane = ContentsPaneWidth(m_tabs, m_contents, total);
    if (room - pane < page)
        pane = room - page;
    if (pane < std::max(kLeastPaneWidth, m_tabs->minimumSizeHint().width()))
        pane = 0;
    splitter->setSizes({pane, std::max(0, room - pane)});
}

void THelpWindow::UpdateLeastWidth() {
    m_pageLeast = PageLeastWidth();
    const auto* splitter = qobject_cast<const QSplitter*>(m_tabs->parentWidget());
    int least = m_pageLeast + (splitter ? splitter->handleWidth() : 0);
    if (const QScreen* s = screen())
        least = std::min(least, s->availableGeometry().width());
    // Set, it stands in for the layout's own least width.
    setMinimumWidth(std::max(least, layout()->minimumSize().width()));
}

void THelpWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Made narrower by the operator, the splitter had taken the width from
    // the page down to a strip that cut its words: the contents give way
    // first, down to folding.
    if (m_browser->width() < m_pageLeast)
        if (QWidget* splitter = m_tabs->parentWidget())
            FitPanes(splitter->width());
}

void THelpWindow::Present() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this)
        modal = nullptr;
    QWidget* asking = modal ? modal : QApplication::activeWindow();
    if (asking == this)
        asking = nullptr;
    FollowModal(modal);
    // A window squeezed beside a dialog is placed again at its own size.
    const bool place =
        !isVisible() || m_squeezed || (asking && asking->frameGeometry().intersects(frameGeometry()));
    if (place && asking) {
        const QSize margins = frameGeometry().size() - geometry().size();
        QScreen* screen = asking->screen() ? asking->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QSize own = m_squeezed ? m_normalSize : size();
        // A dialog's buttons stay in sight: the help is no use to one who
        // cannot then close or accept the dialog.
        std::vector<QRect> keepClear;
        if (modal)
            for (const QWidget* b : modal->findChildren<QWidget*>())
                if ((qobject_cast<const QAbstractButton*>(b) || qobject_cast<const TKelButton*>(b)) &&
                    b->isVisible())
                    keepClear.emplace_back(b->mapToGlobal(QPoint(0, 0)), b->size());
        // The page whole beside a folded contents pane at the least.
        const auto* splitter = qobject_cast<const QSplitter*>(m_tabs->parentWidget());
        const int least = PageLeastWidth() + (splitter ? splitter->handleWidth() : 0) + margins.width();
        const int leastHeight = std::max(minimumHeight(), minimumSizeHint().height()) + margins.height();
        const QRect r =
            PlaceBeside(asking->frameGeometry(), available, own + margins, least, keepClear, leastHeight);
        const bool squeezed = r.size() != own + margins;
        if (squeezed && !m_squeezed)
            m_normalSize = own;
        m_squeezed = squeezed;
        FitPanes(r.width() - margins.width());
        resize(r.size() - margins);
        move(r.topLeft());
        FitPanes(r.width() - margins.width());
    }
    show();
    raise();
    activateWindow();
}

void THelpWindow::FollowModal(QWidget* modal) {
    // Over a modal window the help window becomes one of its windows, and
    // leaves it when it goes.
    QWidget* owner = modal ? modal : (m_over && m_over->isVisible() ? m_over.data() : nullptr);
    if (parentWidget() == owner)
        return;
    const bool wasVisible = isVisible();
    const QRect frame = frameGeometry();
    if (m_over)
        m_over->removeEventFilter(this);
    setParent(owner, Qt::Window);
    m_over = owner;
    if (owner)
        owner->installEventFilter(this);
    if (wasVisible)
        move(frame.topLeft());
}

bool THelpWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowBlocked && isVisible()) {
        // A modal dialog opened while the help was up (one without help of
        // its own): the help window goes over to it and stays usable. Done
        // once the dialog's opening has finished.
        QTimer::singleShot(0, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == this || !isVisible() || modal == parentWidget())
                return;
            FollowModal(modal);
            setAttribute(Qt::WA_ShowWithoutActivating, true);
            show();
            setAttribute(Qt::WA_ShowWithoutActivating, false);
        });
    }
    return QWidget::event(e);
}

void THelpWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        UpdateLinkColour();
        UpdateChosenRows();
        UpdateHintColour();
    }
    QWidget::changeEvent(e);
}

void THelpWindow::UpdateLinkColour() {
    if (!m_browser)
        return;
    // The page's links take the link colour the page is parsed with; one
    // too faint on the theme's page (dark blue on dark grey) is moved toward
    // the light end, keeping its hue. The page is the window's own palette's
    // (the page's widget takes a new one only after the window).
    const TColor base = QColorToTColor(palette().color(QPalette::Base));
    const QColor link = TColorToQColor(
        ReadableTextColor(QColorToTColor(palette().color(QPalette::Link)), base, kLinkContrast));
    const QString sheet = QStringLiteral("a { color: %1; }").arg(link.name());
    if (m_browser->document()->defaultStyleSheet() == sheet)
        return;
    m_browser->document()->setDefaultStyleSheet(sheet);
    if (!m_browser->source().isEmpty())
        m_browser->reload();
}

void THelpWindow::UpdateHintColour() {
    if (!m_indexFilter)
        return;
    // The theme's placeholder colour is one for every edit box; on the dark
    // theme's box it was near black on dark grey.
    const QPalette& own = palette();
    const QColor hint =
        TColorToQColor(ReadableTextColor(QColorToTColor(own.color(QPalette::PlaceholderText)),
                                         QColorToTColor(own.color(QPalette::Base)), kHintContrast));
    QPalette pal = m_indexFilter->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::PlaceholderText, hint);
    if (pal != m_indexFilter->palette())
        m_indexFilter->setPalette(pal);
}

void THelpWindow::UpdateChosenRows() {
    if (!m_contents || !m_index)
        return;
    // The entry the reader is on stands out from the other rows and reads
    // on its fill whether or not the list has the focus, as the package's
    // list views draw their chosen row: the theme's selection alone was
    // barely distinct in the light theme and a mid grey under white text in
    // the dark one.
    const QPalette& own = palette();
    const TColor base = QColorToTColor(own.color(QPalette::Base));
    const TColor fill = QColorToTColor(own.color(QPalette::Active, QPalette::Highlight));
    const SChosenRowLook look = ChosenRowLook(
        fill, fill, QColorToTColor(own.color(QPalette::Active, QPalette::HighlightedText)), base, true);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_contents), static_cast<QAbstractItemView*>(m_index)}) {
        QPalette pal = view->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Highlight, TColorToQColor(look.from));
            pal.setColor(group, QPalette::HighlightedText, TColorToQColor(look.text));
        }
        if (pal != view->palette())
            view->setPalette(pal);
    }
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_over && e->type() == QEvent::Hide) {
        // The modal window is closing: the help window stays on its own.
        const bool wasVisible = isVisible();
        const QRect frame = frameGeometry();
        m_over->removeEventFilter(this);
        m_over = nullptr;
        setParent(nullptr, Qt::Window);
        if (wasVisible) {
            move(frame.topLeft());
            show();
        }
    }
    return QWidget::eventFilter(watched, e);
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
        // A context the file lacks is told in the window: its not-found page.
        (void)w->ShowContext(QString::fromUtf8(file ? file : ""), static_cast<uint32_t>(data));
        return w;
    }
    case HH_DISPLAY_TOPIC: {
        const QString text = QString::fromUtf8(file ? file : "");
        const int split = text.indexOf(QStringLiteral("::/"));
        THelpWindow* w = THelpWindow::Instance(true);
        // A page the file lacks is told in the window: its not-found page.
        if (split < 0)
            (void)w->ShowPage(text, std::string());
        else
            (void)w->ShowPage(text.left(split), (QLatin1Char('/') + text.mid(split + 3)).toStdString());
        return w;
    }
    default:
        return nullptr;
    }
}
