// List files of the list page: the table saved as SRF (segments) or CSV
// (points) and read back in place of the table or after it.
#include "main/Main.h"

#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "device/SCPIDevice.h"
#include "core/Translate.h"
#include "list/ListFile.h"
#include "main/SavedOrSaid.h"
#include "main/ScopedFlag.h"
#include "text/FormatString.h"
#include "core/AtomicFile.h"

#include <QAction>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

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
    if (kind == Torvel::PromptKind::SaveFile)
        r.defaultSuffixes =
            QStringList{TMain::ListSaveDialogTypeChange(1), TMain::ListSaveDialogTypeChange(2)};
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
    // A failed save leaves the table still marked as unsaved.
    if (!SavedOrSaid(this, path, text, _("Не удалось сохранить файл списка.")))
        return;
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
    const QString& path = reply.files.first();
    const bool srf = reply.filterIndex == 1;
    // A list longer than a table holds, or a file that does not read, is
    // refused with the kind's message, the file's name and why; the table
    // stays as it was.
    const auto refuse = [&](const QString& why) {
        KelMessageBox(srf ? this : nullptr,
                      (srf ? _("Не удалось открыть файл списка.") : _("Ошибка чтения CSV файла.")) +
                          QLatin1Char('\n') + why,
                      _("Ошибка"), MB_OK | MB_ICONERROR);
    };
    std::string text;
    const int readResult = Torvel::ReadWholeFile(path, text, KestList::kMaxListFileBytes);
    const int readError = errno;
    if (readResult == Torvel::kFileTooLarge) {
        refuse(Torvel::FileReadFailureText(readResult, readError, path, KestList::kMaxListFileBytes));
        return;
    }
    if (readResult != 0) {
        KelMessageBox(
            this,
            _("Не удалось открыть файл списка.") + QLatin1Char('\n') +
                Torvel::FileReadFailureText(readResult, readError, path, KestList::kMaxListFileBytes),
            _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    // The whole file is read before the table changes: a CSV file that
    // fails leaves table, view, label and generator as they were.
    const size_t kept = replace ? 0 : FListSegments.size();
    const size_t room = kMaxListSegments > kept ? kMaxListSegments - kept : 0;
    std::vector<SListPoint> read;
    // Connected, a list holds what the segment dialog takes for this
    // instrument: nothing it would refuse on upload, and an SRF file only
    // numbers, as a CSV file always. Otherwise a CSV file keeps to the
    // family's range, widened by the limits last known, and an SRF file
    // only to the point counts a list holds.
    const bool connected = FDevice && FDevice->IsConnected();
    SListValueRange range;
    if (connected) {
        range = ListSegmentRange();
    } else {
        range.MinFrequency = std::min(range.MinFrequency, FMinFrequency);
        range.MaxFrequency = std::max(range.MaxFrequency, FMaxFrequency);
        range.MinPower = std::min(range.MinPower, FMinPower);
        range.MaxPower = std::max(range.MaxPower, FMaxPower);
    }
    SListCsvError error;
    const bool taken = srf ? KestList::ReadSrfText(text, read, room, &error, connected ? &range : nullptr)
                           : KestList::ReadCsvText(text, read, room, &error, range);
    const bool over = !taken && error.Kind == SListCsvError::EKind::TooManySegments;
    if (!taken && !over) {
        refuse(path + QLatin1Char('\n') + ListCsvErrorText(error));
        return;
    }
    if (over) {
        // Said as the table would hold it: a file that fits on its own can
        // still not be added to a table that is full or nearly so.
        const QString count = QString::number(kMaxListSegments);
        refuse(path + QLatin1Char('\n') +
               (replace ? FormatString(_("В файле больше %0 сегментов списка."), count)
                        : FormatString(_("В таблице с файлом будет больше %0 сегментов списка."), count)));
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
