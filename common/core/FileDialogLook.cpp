#include "core/FileDialogLook.h"

#include "core/Translate.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace Torvel {
namespace {
// The columns of the size and of the modification date in the file model.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;
} // namespace

CFileDateProxy::CFileDateProxy(const QLocale& locale, QObject* parent)
    : QIdentityProxyModel(parent), m_locale(locale) {}

QString CFileDateProxy::DateText(const QDateTime& when) const {
    return m_locale.toString(when, QLocale::ShortFormat);
}

QString CFileDateProxy::SizeText(qint64 bytes) const {
    // Below a kilobyte in bytes, else in the program's language's units.
    if (bytes < 1024)
        return m_locale.toString(bytes) + QStringLiteral(" ") + _("Б");
    return m_locale.formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
}

QVariant CFileDateProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && (index.column() == kDateColumn || index.column() == kSizeColumn))
        if (auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return DateText(files->lastModified(source));
            if (!files->isDir(source))
                return SizeText(files->size(source));
        }
    return QIdentityProxyModel::data(index, role);
}

QString ShownFilterName(const QString& filter) {
    static const QRegularExpression split(QStringLiteral("^(.*\\))\\s*\\([^()]*\\)$"));
    const QRegularExpressionMatch m = split.match(filter);
    return m.hasMatch() ? m.captured(1).trimmed() : filter;
}

void FitFileDialogLook(QFileDialog& dialog, const QLocale& locale) {
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // The dialog then maps the chosen item back to its filter by place.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        const QStringList filters = dialog.nameFilters();
        for (int i = 0; i < types->count() && i < filters.size(); ++i)
            types->setItemText(i, ShownFilterName(filters[i]));
    }
    // The places beside the files show their names whole ("Компьютер").
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        int widest = 0;
        for (int row = 0; row < places->model()->rowCount(); ++row)
            widest = std::max(widest, places->sizeHintForIndex(places->model()->index(row, 0)).width());
        const int scrollBar = places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places);
        places->setMinimumWidth(widest + 2 * places->frameWidth() + scrollBar +
                                2 * places->fontMetrics().averageCharWidth());
    }
    // Names are read from their start: one too long for its room loses its
    // end, not its middle.
    if (auto* list = dialog.findChild<QListView*>(QStringLiteral("listView")))
        list->setTextElideMode(Qt::ElideRight);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    view->setTextElideMode(Qt::ElideRight);
    auto* proxy = new CFileDateProxy(locale, &dialog);
    dialog.setProxyModel(proxy);
    // The size, type and date columns hold what they show and the name takes
    // the room left within the view: the date was pushed past the view's
    // right edge by a name column made wide for long names, and showed only
    // when the view was scrolled sideways.
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = kSizeColumn; column <= kDateColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    // Room for the widest date of the year and the header's sort mark.
    const QString widest = proxy->DateText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)));
    const int width =
        view->fontMetrics().horizontalAdvance(widest) + 4 * view->fontMetrics().averageCharWidth();
    header->resizeSection(kDateColumn, std::max(width, header->sectionSizeHint(kDateColumn)));
    // Each folder listed widens the size, type and date columns to what they
    // show, at any scale, instead of cutting it ("300…tes").
    const auto fit = [view] {
        for (int column = kSizeColumn; column <= kDateColumn; ++column) {
            const int shown = view->columnWidth(column);
            view->resizeColumnToContents(column);
            if (view->columnWidth(column) < shown)
                view->setColumnWidth(column, shown);
        }
    };
    fit();
    if (auto* files = dialog.findChild<QFileSystemModel*>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, view, fit);
}

} // namespace Torvel
