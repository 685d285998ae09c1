// List files of the list page: the table saved as SRF (segments) or CSV
// (points) and read back in place of the table or after it.
#include "main/Main.h"

#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "list/ListFile.h"
#include "main/ScopedFlag.h"
#include "xml/AtomicFile.h"

#include <QAction>
#include <QFileInfo>

namespace {

const QString kListFileFilter = QStringLiteral("SRF (*.srf);;CSV (*.csv)");

// The chosen file and filter of a list-file dialog; an empty name when it
// was cancelled.
Torvel::PromptReply ListFileDialog(QWidget* owner, Torvel::PromptKind kind, const QString& caption) {
    Torvel::PromptRequest r;
    r.kind = kind;
    r.parent = owner;
    r.caption = caption;
    r.filter = kListFileFilter;
    return Torvel::Prompt(r);
}

} // namespace

QString TMain::ListSaveDialogTypeChange(int filterIndex) {
    return filterIndex == 1 ? QStringLiteral("srf") : QStringLiteral("csv");
}

void TMain::SaveListActionExecute(QObject*) {
    const Torvel::PromptReply reply =
        ListFileDialog(this, Torvel::PromptKind::SaveFile, _("Сохранить файл списка"));
    if (reply.files.isEmpty())
        return;
    QString path = reply.files.first();
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + ListSaveDialogTypeChange(reply.filterIndex);
    const std::string text = reply.filterIndex == 1
                                 ? KestList::WriteSrfText(FListSegments)
                                 : KestList::WriteCsvText(FListSegments, FMaxListPoints,
                                                          [this](double v) { return ClampToPowerLimit(v); });
    // Written beside the target and renamed over it: a failed save leaves
    // the old file whole and the table still marked as unsaved.
    if (Torvel::WriteFileAtomic(path, text) != 0) {
        KelMessageBox(this, _("Не удалось сохранить файл списка."), _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    FListModified = false;
}

void TMain::OpenListActionExecute(QObject* sender) {
    const bool replace = sender == OpenListAction;
    const Torvel::PromptReply reply =
        ListFileDialog(this, Torvel::PromptKind::OpenFile, _("Открыть файл списка"));
    if (reply.files.isEmpty())
        return;
    int select = 0;
    if (!replace && ListLV->SelCount() > 0)
        for (int row = 0; row < ListLV->ItemCount(); ++row)
            if (ListLV->Selected(row)) {
                select = row;
                break;
            }
    if (replace && !ConfirmListDiscard())
        return;
    std::string text;
    if (Torvel::ReadWholeFile(reply.files.first(), text) != 0) {
        KelMessageBox(this, _("Не удалось открыть файл списка."), _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    // The whole file is read before the table changes: a CSV file that
    // fails leaves table, view, label and generator as they were.
    std::vector<SListPoint> read;
    if (reply.filterIndex == 1) {
        KestList::ReadSrfText(text, read);
    } else if (!KestList::ReadCsvText(text, read)) {
        KelMessageBox(nullptr, _("Ошибка чтения CSV файла."), _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    if (replace) {
        ListLV->Clear();
        FListSegments.clear();
    }
    FListModified = !replace;
    FListSegments.insert(FListSegments.end(), read.begin(), read.end());
    {
        CScopedFlag filling(FListViewFilling);
        ListLV->BeginUpdate();
        for (const SListPoint& segment : read)
            SetListRow(-1, segment);
        ListLV->EndUpdate();
        if (select < ListLV->ItemCount())
            ListLV->SetItemIndex(select);
    }
    UpdateListPointsLabel();
    SendListToDevice(true);
}
