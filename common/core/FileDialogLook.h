#pragma once
// What the program's file dialogs show beyond Qt's own: each filter's name
// once (a name that already lists its patterns is not followed by them a
// second time), the files' dates and sizes in the program's language, in
// columns wide enough for them beside a name column that takes the room left
// in the view (a name too long for it loses its end), and the places beside
// the files whole.
#include <QIdentityProxyModel>
#include <QLocale>

class QFileDialog;

namespace Torvel {

// The file model seen through the dialog's views, the date column written
// in the given locale's short form.
class CFileDateProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    CFileDateProxy(const QLocale& locale, QObject* parent);
    QVariant data(const QModelIndex& index, int role) const override;
    // The text of a date as the column shows it.
    QString DateText(const QDateTime& when) const;
    // The text of a file's size as the column shows it.
    QString SizeText(qint64 bytes) const;

private:
    QLocale m_locale;
};

// The name a filter ("name (patterns)") shows: the name alone when it ends
// in its own pattern list, else the whole filter.
QString ShownFilterName(const QString& filter);

// Applies both to a dialog made with its name filters (widget dialogs only).
void FitFileDialogLook(QFileDialog& dialog, const QLocale& locale);

} // namespace Torvel
