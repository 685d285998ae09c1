// Catalogue files (".ctlg"): opening in place of the catalogue or adding to
// it, and saving.
#include "main/Main.h"

#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "text/FormatString.h"
#include "main/SavedOrSaid.h"
#include "profiles/ProfileListFile.h"
#include "waveforms/CatalogueFile.h"
#include "waveforms/CatalogueIndex.h"
#include "waveforms/WaveFormReader.h"
#include "core/AtomicFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>

namespace {

QString CatalogueFileDialog(QWidget* parent, Torvel::PromptKind kind, const QString& caption) {
    Torvel::PromptRequest r;
    r.kind = kind;
    r.parent = parent;
    r.caption = caption;
    r.filter = _("Файл каталога (*.ctlg)");
    if (kind == Torvel::PromptKind::SaveFile)
        r.defaultSuffixes = QStringList{QStringLiteral("ctlg")};
    const Torvel::PromptReply reply = Torvel::Prompt(r);
    QString path = reply.files.isEmpty() ? QString() : reply.files.first();
    if (kind == Torvel::PromptKind::SaveFile && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ctlg");
    return path;
}

} // namespace

void TMain::OpenCatalogActionExecute(bool replace) {
    if (FUploading)
        return;
    const QString path = CatalogueFileDialog(this, Torvel::PromptKind::OpenFile, _("Открыть файл каталога"));
    if (path.isEmpty())
        return;
    if (replace && FCatalogueDirty && !FCatalogue.empty() &&
        KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"), _("Внимание"),
                      MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    ReadCatalogueFile(path, replace);
}

void TMain::ReadCatalogueFile(const QString& path, bool replace) {
    if (FUploading)
        return;
    std::string bytes;
    const int readResult = Torvel::ReadWholeFile(path, bytes, kMaxCatalogueFileBytes);
    if (readResult != 0) {
        // The file and why (larger than any catalogue, no regular file, ...):
        // nothing of it is taken.
        const int err = errno;
        KelMessageBox(this,
                      _("Не удалось открыть файл каталога.") + QLatin1Char('\n') +
                          Torvel::FileReadFailureText(readResult, err, path, kMaxCatalogueFileBytes),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    // A catalogue the program could not keep in its profile list is not
    // taken: in place of the catalogue every line counts, as each would be
    // an entry.
    const QStringList lines = ParseCatalogueLines(QByteArray::fromStdString(bytes));
    const size_t cap = CProfileListFile::kMaxCatalogueFilesInList;
    const QString notOpened = _("Не удалось открыть файл каталога.");
    if (replace && size_t(lines.size()) > cap) {
        KelMessageBox(this,
                      notOpened + QLatin1Char('\n') +
                          FormatString(_("В файле \"%0\" больше %1 файлов."), path, QString::number(cap)),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // Anything but a folder is taken, so that a FIFO or a device is refused
    // with its reason.
    const auto exists = [](const QString& p) {
        const QFileInfo info(p);
        return info.exists() && !info.isDir();
    };
    // Added to the catalogue, only the files not yet in it count: one already
    // held, or named twice, makes no new entry. Each text is looked up once,
    // and the count stops as soon as it passes the room, so that a long file
    // of junk is refused at once rather than after a look-up of every line.
    if (!replace && !CatalogueTakes(size_t(lines.size()), QString(), true)) {
        CCatalogueIndex held(FCatalogue);
        QSet<QString> seen, fresh;
        for (const QString& line : lines) {
            if (!CatalogueTakes(size_t(fresh.size()), QString(), true))
                break;
            const qsizetype known = seen.size();
            seen.insert(line);
            if (seen.size() == known)
                continue;
            const QString resolved = ResolveCatalogueLine(line, folder, exists);
            if (resolved.isEmpty() || held.IndexOfPath(resolved) < 0)
                fresh.insert(resolved.isEmpty() ? line : resolved);
        }
        if (!CatalogueTakes(size_t(fresh.size()), notOpened, false, [&](const QString& room) {
                return FormatString(_("В файле \"%0\" больше %1 файлов: столько можно добавить к каталогу."),
                                    path, room);
            }))
            return;
    }
    if (replace) {
        ClearSequenceView();
        CatLV->Clear();
        FCatalogue.Entries.clear();
        FClearDeviceMemory = true;
        FCatalogueFileName = QFileInfo(path).fileName();
        CatLVSelectItem(nullptr, false);
    }
    FCatalogueDirty = true;
    // The rows to make: the entries this file adds (an entry not read has
    // none, so the view's length says nothing).
    const size_t first = FCatalogue.size();
    // Each line is looked up among the entries and the lines before it
    // through the index, so that reading costs each line the same however
    // long the file is.
    QString failure;
    CCatalogueIndex index(FCatalogue);
    // The members of the sequences, held to the profile list's cap as the
    // files are.
    size_t members = FCatalogue.MemberCount();
    // A line naming no file fails alike each time it comes: its text is kept,
    // so that a long file repeating such a line is looked up once.
    QHash<QString, QString> missing;
    for (const QString& line : lines) {
        const auto seenMissing = missing.constFind(line);
        if (seenMissing != missing.cend()) {
            failure = seenMissing.value();
            continue;
        }
        const QString resolved = ResolveCatalogueLine(line, folder, exists);
        SWaveFormFile record;
        QString why = resolved.isEmpty() ? Torvel::FileFailureReason(ENOENT, line) : QString();
        // One file named twice is one entry.
        const int result =
            resolved.isEmpty() ? int(wfrUnreadable) : index.ReadFile(resolved, record, false, &why);
        if (result != wfrRead) {
            // A line naming no file may be any text up to the file's cap:
            // the box shows a line's worth of it.
            failure =
                CatalogueReadErrorText(result, resolved.isEmpty() ? WaveFileTextShown(line) : resolved, why);
            if (resolved.isEmpty())
                missing.insert(line, failure);
            continue;
        }
        // The instrument keeps entries by file name alone.
        const int clash = index.NameClash(record);
        if (clash >= 0) {
            failure =
                FormatString(_("Файл \"%0\" не добавлен в каталог: в приборе он заменил бы файл с тем же "
                               "именем \"%1\"."),
                             record.Path, FCatalogue[size_t(clash)].Path);
            continue;
        }
        const size_t added = record.Type == wftSeq ? record.Files.size() : 0;
        if (members + added > CProfileListFile::kMaxSequenceMembersInList) {
            failure = MembersOverCapText(record.Path);
            continue;
        }
        members += added;
        index.Put(std::move(record));
    }
    if (!failure.isEmpty())
        KelMessageBox(this, failure, _("Ошибка"), MB_OK | MB_ICONERROR);
    CatLV->BeginUpdate();
    for (size_t i = first; i < FCatalogue.size(); ++i)
        FillCatalogueRow(-1, FCatalogue[i], -1);
    CatLV->Sort();
    CatLV->EndUpdate();
    AskForMissingMembers(FCatalogue.MissingMembers(), false);
    UpdateMemoryLabel();
    ShowCatalogueTitle(!replace);
    NewCatAction->setEnabled(true);
    SaveCatAction->setEnabled(CatLV->ItemCount() > 0);
}

void TMain::SaveCatalogueActionExecute() {
    const QString path =
        CatalogueFileDialog(this, Torvel::PromptKind::SaveFile, _("Сохранить файл каталога"));
    if (path.isEmpty())
        return;
    std::string text;
    QString badPath;
    if (!BuildCatalogueText(FCatalogue.Entries, text, badPath)) {
        KelMessageBox(this,
                      _("Не удалось сохранить файл каталога.") + QLatin1Char('\n') +
                          _("Путь к файлу не может быть записан в файл каталога:") + QLatin1Char('\n') +
                          badPath,
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    if (!SavedOrSaid(this, path, text, _("Не удалось сохранить файл каталога.")))
        return;
    FCatalogueDirty = false;
    ShowCatalogueTitle(false);
}
