#include "core/FileDialogLook.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <algorithm>

namespace Torvel {
namespace {
// The column of the modification date in the file model.
constexpr int kDateColumn = 3;
} // namespace

CFileDateProxy::CFileDateProxy(const QLocale& locale, QObject* parent)
    : QIdentityProxyModel(parent), m_locale(locale) {}

QString CFileDateProxy::DateText(const QDateTime& when) const {
    return m_locale.toString(when, QLocale::ShortFormat);
}

QVariant CFileDateProxy::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.column() == kDateColumn)
        if (auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
            return DateText(files->lastModified(mapToSource(index)));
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
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    auto* proxy = new CFileDateProxy(locale, &dialog);
    dialog.setProxyModel(proxy);
    // Room for the widest date of the year and the header's sort mark.
    const QString widest = proxy->DateText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)));
    const int width =
        view->fontMetrics().horizontalAdvance(widest) + 4 * view->fontMetrics().averageCharWidth();
    const int header = view->header()->sectionSizeHint(kDateColumn);
    view->header()->resizeSection(kDateColumn, std::max(width, header));
}

} // namespace Torvel
