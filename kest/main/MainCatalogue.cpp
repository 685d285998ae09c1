// The waveform catalogue page: adding, replacing and removing entries, the
// catalogue view, dropped files and the free-memory label.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "controls/KelImageList.h"
#include "controls/KelListView.h"
#include "controls/KeyboardMenu.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "main/CatLoadPrgsForm.h"
#include "profiles/ProfileListFile.h"
#include "text/FormatString.h"
#include "text/NumberText.h"
#include "theme/KelStylers.h"
#include "waveforms/CatalogueFile.h"
#include "waveforms/CatalogueIndex.h"
#include "waveforms/WaveFormReader.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Takes files dropped from outside the program on the catalogue view; drags
// between the program's own views go on to the view itself.
class CCatalogueDropFilter : public QObject {
public:
    CCatalogueDropFilter(QObject* parent, std::function<void(const QStringList&)> onDrop)
        : QObject(parent), FOnDrop(std::move(onDrop)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type type = e->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(e);
        const QMimeData* mime = drop->mimeData();
        if (!mime || !mime->hasUrls() || drop->source())
            return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop) {
            QStringList paths;
            for (const QUrl& url : mime->urls())
                paths.push_back(url.toLocalFile());
            FOnDrop(paths);
        }
        return true;
    }

private:
    std::function<void(const QStringList&)> FOnDrop;
};

QString CatalogueTypeText(int type) {
    switch (type) {
    case wftBin:
        return QStringLiteral("BIN");
    case wftWv:
        return QStringLiteral("WFM");
    case wftTwv:
        return QStringLiteral("TWFM");
    case wftSeq:
        return QStringLiteral("SEQ");
    }
    return QString();
}

// The mark of the entry selected for playback.
QPixmap PlayMarkPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0xA0, 0x40));
    const QPointF triangle[] = {{4, 3}, {13, 8}, {4, 13}};
    p.drawPolygon(triangle, 3);
    return picture;
}

} // namespace

void TMain::InstallCatalogueHandlers() {
    AddFileAction->setShortcut(QKeySequence(Qt::Key_Insert));
    DeleteFileAction->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* a : {AddFileAction, DeleteFileAction})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    CatLV->addActions({AddFileAction, DeleteFileAction});
    const struct {
        QAction* action;
        const char* hint;
    } hints[] = {{NewCatAction, "Создать новый каталог"},
                 {OpenCatAction, "Открыть каталог"},
                 {OpenCatAndAddAction, "Открыть каталог и добавить к текущему"},
                 {SaveCatAction, "Сохранить текущий каталог"},
                 {AddFileAction, "Добавить файл в каталог"},
                 {DeleteFileAction, "Удалить выбранный файл"},
                 {LoadCatAction, "Загрузить каталог в прибор"},
                 {AddSeqToCatAction, "Добавляет новую последовательность в каталог"}};
    for (const auto& h : hints)
        h.action->setToolTip(Torvel::Translate("Kest", h.hint));
    DeleteFileAction->setEnabled(false);
    SaveCatAction->setEnabled(false);
    connect(NewCatAction, &QAction::triggered, this, Guarded([this] { NewCatalogueActionExecute(); }));
    connect(AddFileAction, &QAction::triggered, this, Guarded([this] { AddFileActionExecute(); }));
    connect(DeleteFileAction, &QAction::triggered, this, Guarded([this] { DeleteFileActionExecute(); }));
    connect(LoadCatAction, &QAction::triggered, this, Guarded([this] { LoadCatalogueToDevice(); }));
    connect(OpenCatAction, &QAction::triggered, this, Guarded([this] { OpenCatalogActionExecute(true); }));
    connect(OpenCatAndAddAction, &QAction::triggered, this,
            Guarded([this] { OpenCatalogActionExecute(false); }));
    connect(SaveCatAction, &QAction::triggered, this, Guarded([this] { SaveCatalogueActionExecute(); }));
    connect(OpenOndrixAction, &QAction::triggered, this, Guarded([this] { SGOpenOndrixBClick(); }));

    if (MenuIL->Count() == kPlayMarkImage)
        MenuIL->Add(PlayMarkPicture());
    QList<QPixmap> images;
    for (int i = 0; i < MenuIL->Count(); ++i)
        images.push_back(MenuIL->Picture(i));
    CatLV->SetSmallImages(images);
    CatLV->SetSortByHeaderClick(true);
    CatLV->OnSelectItem = Guarded(
        [this](TKelListView*, QTreeWidgetItem* item, bool selected) { CatLVSelectItem(item, selected); });
    CatLV->OnDblClick = Guarded([this](TKelListView*) { CatLVDblClick(); });
    CatPopup = new TKelPopupMenu(this);
    CatPopup->SetMenuStyler(AdvMenuOfficeStyler1);
    CatPopup->addActions({NewCatAction, OpenCatAction, SaveCatAction, LoadCatAction});
    CatPopup->addSeparator();
    CatPopup->addAction(AddSeqToCatAction);
    CatPopup->addSeparator();
    CatPopup->addAction(AddFileAction);
    connect(CatPopup->addAction(_("Редактировать")), &QAction::triggered, this,
            Guarded([this] { ShowSelectedSequence(); }));
    CatPopup->addAction(DeleteFileAction);
    RegisterStyleSubscriber(CatPopup);
    CatLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CatLV, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& pos) { CatPopup->popup(CatLV->viewport()->mapToGlobal(pos)); }));
    // Shift+F10 and the menu key open it under the current row.
    TKeyboardMenu::InstallUnderCurrentRow(CatLV);
    CatLV->viewport()->installEventFilter(new CCatalogueDropFilter(
        CatLV, Guarded([this](const QStringList& paths) { DropFilesOnCatalogue(paths); })));
    ProfLV->OnInfoTip =
        Guarded([this](TKelListView*, QTreeWidgetItem* item, QString& tip) { ProfLVInfoTip(item, tip); });

    FCatLoadForm = new TCatLoadPrgsForm(this);
    FCatLoadForm->CatLoadProgressFormStyler->SetAppStyle(MainAppStyler);
    FCatLoadForm->CatLoadProgressFormStyler->ApplyStyle();
    InstallSequenceHandlers();
    UpdateMemoryLabel();
}

void TMain::FillCatalogueRow(int row, const SWaveFormFile& entry, int image) {
    if (row >= CatLV->ItemCount())
        row = -1;
    if (row < 0) {
        CatLV->AddItem(QString());
        row = CatLV->ItemCount() - 1;
    }
    const bool noClock = entry.Type == wftBin || entry.Type == wftSeq;
    QTreeWidgetItem* item = CatLV->Item(row);
    item->setText(0, QString::number(row + 1));
    TKelListView::SetSubItems(
        item, {entry.Name, CatalogueTypeText(entry.Type),
               entry.Type == wftSeq ? QStringLiteral("-") : QString::number(entry.Samples),
               noClock ? QStringLiteral("-")
                       : Torvel::FormatFloat(QStringLiteral("0.#########"), entry.Clock * 1e-6) + _(" МГц"),
               entry.MarkerNames});
    CatLV->SetGroupId(row, entry.Id);
    CatLV->SetImageIndex(row, image);
}

int TMain::FindCatalogueEntry(int row) const {
    if (row < 0 || row >= CatLV->ItemCount())
        return -1;
    return FCatalogue.IndexOfId(CatLV->GroupId(row));
}

void TMain::RemoveCatalogueEntries(const std::vector<int>& ids) {
    // The entry the instrument plays keeps its mark through the rows made
    // anew below, unless it is one of those removed.
    int playing = -1;
    for (int row = 0; row < CatLV->ItemCount(); ++row)
        if (CatLV->ImageIndex(row) == kPlayMarkImage)
            playing = CatLV->GroupId(row);
    for (const int id : ids) {
        const int index = FCatalogue.IndexOfId(id);
        if (index < 0)
            continue;
        // A copy: the delete may change the catalogue.
        const SWaveFormFile entry = FCatalogue[size_t(index)];
        // An entry whose deletion the instrument refused (the operator was
        // told and chose to go on) and which it still holds may be what it
        // plays: it stays in the catalogue, its row, its play mark and its
        // share of the memory with it. Without an instrument, or once the
        // operator gave up the link, nothing holds it.
        if (!DeleteFileFromDevice(entry) && FDevice && FDevice->IsConnected() && DeviceStillHolds(entry))
            continue;
        if (FSelectedSequence == id)
            ClearSequenceView();
        const int again = FCatalogue.IndexOfId(id);
        if (again >= 0)
            FCatalogue.Entries.erase(FCatalogue.Entries.begin() + again);
    }
    CatLV->Clear();
    // An entry not read has no row.
    for (const SWaveFormFile& entry : FCatalogue.Entries)
        if (entry.Type != 0)
            FillCatalogueRow(-1, entry, entry.Id == playing ? kPlayMarkImage : -1);
    CatLV->Sort();
    UpdateMemoryLabel();
}

bool TMain::AddFileToCatalogue(const QString& path, bool silent, bool askForMembers) {
    return AddFilesToCatalogue(QStringList{path}, silent, askForMembers) == 1;
}

bool TMain::CatalogueTakes(size_t adding, const QString& refused, bool silent,
                           const std::function<QString(const QString&)>& overRoom) {
    const size_t cap = CProfileListFile::kMaxCatalogueFilesInList;
    const size_t room = cap - std::min(cap, FCatalogue.size());
    if (adding <= room)
        return true;
    if (silent)
        return false;
    QString why;
    if (room == 0)
        why =
            FormatString(_("В каталоге уже %0 файлов: больше в него добавить нельзя."), QString::number(cap));
    else if (overRoom)
        why = overRoom(QString::number(room));
    else
        why = FormatString(_("Файлов больше %0: столько можно добавить к каталогу."), QString::number(room));
    KelMessageBox(this, refused + QLatin1Char('\n') + why, _("Ошибка"), MB_OK | MB_ICONERROR);
    return false;
}

QString TMain::MembersOverCapText(const QString& path) {
    return FormatString(
        _("Файл \"%0\" не добавлен в каталог: в последовательностях каталога было бы больше %1 файлов."),
        path, QString::number(CProfileListFile::kMaxSequenceMembersInList));
}

namespace {
// What is not added, for the box of a catalogue that cannot take it.
QString NotAddedText(const QStringList& paths) {
    return paths.size() == 1 ? FormatString(_("Файл \"%0\" не добавлен в каталог."), paths.first())
                             : _("Файлы не добавлены в каталог.");
}

QString NameClashText(const QString& path, const QString& other) {
    return FormatString(_("Файл \"%0\" не добавлен в каталог: в приборе он заменил бы файл с тем же "
                          "именем \"%1\"."),
                        path, other);
}
} // namespace

namespace {
// The box for files kept unread: each named with why (the first ten), and
// what becomes of them.
QString KeptUnreadText(const QStringList& reasons) {
    QString text;
    for (int i = 0; i < reasons.size(); ++i) {
        if (i == 10) {
            text += QStringLiteral("...\n");
            break;
        }
        text += reasons[i] + QLatin1Char('\n');
    }
    return text + (reasons.size() == 1 ? _("Файл остается в каталоге, но не показывается в нем и не "
                                           "загружается в прибор, пока его не удастся прочитать.")
                                       : _("Файлы остаются в каталоге, но не показываются в нем и не "
                                           "загружаются в прибор, пока их не удастся прочитать."));
}

// True when nothing stands at the path any more (as opposed to a file there
// that cannot be read).
bool NoFileAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}
} // namespace

int TMain::AddFilesToCatalogue(const QStringList& paths, bool silent, bool askForMembers, bool keepUnread) {
    if (FUploading)
        return 0;
    // Each file is looked up by its path and name through the index and the
    // view sorted once, so that a profile or a drop of many files costs each
    // file the same however long the catalogue grows.
    CCatalogueIndex index(FCatalogue);
    // Files that would take the catalogue past what the profile list keeps
    // are refused together before any is read: each path not yet in the
    // catalogue counts, as it would be an entry.
    if (!CatalogueTakes(size_t(paths.size()), QString(), true)) {
        QSet<QString> fresh;
        for (const QString& path : paths)
            if (index.IndexOfPath(path) < 0)
                fresh.insert(path);
        if (!CatalogueTakes(size_t(fresh.size()), NotAddedText(paths), silent))
            return 0;
    }
    // The members of the sequences, held to the profile list's cap as the
    // files are.
    size_t members = FCatalogue.MemberCount();
    const auto refuse = [&](const QString& text) {
        if (silent)
            return;
        KelMessageBox(this, text, _("Ошибка"), MB_OK | MB_ICONERROR);
        // The box's event loop may have let a change of the catalogue in.
        index.Rebuild();
        members = FCatalogue.MemberCount();
    };
    int added = 0;
    std::vector<SWaveFormFile> sequences;
    QStringList kept;
    // The settings' own entry is not dropped for a file changed on disk so
    // that it cannot be read: it keeps its place unread, as a new file of
    // the watched folder does, and is saved again with the settings.
    const auto keep = [&](const QString& path, const QString& reason) {
        kept.push_back(reason);
        if (index.IndexOfPath(path) >= 0)
            return;
        SWaveFormFile unread;
        unread.Name = QFileInfo(path).fileName();
        unread.Path = path;
        unread.Type = 0;
        unread.Id = FCatalogue.NextEntryId++;
        index.Put(std::move(unread));
        FCatalogueDirty = true;
    };
    for (const QString& path : paths) {
        SWaveFormFile record;
        QString why;
        const int result = index.ReadFile(path, record, true, &why);
        if (result != wfrRead) {
            // A file no longer there is dropped without a word.
            if (keepUnread && result != wfrInCatalogue && !NoFileAt(path))
                keep(path, CatalogueReadErrorText(result, path, why));
            else
                refuse(CatalogueReadErrorText(result, path, why));
            continue;
        }
        // The instrument keeps entries by file name alone: a second file of
        // the same name would overwrite the first there.
        const int clash = index.NameClash(record);
        if (clash >= 0) {
            refuse(NameClashText(record.Path, FCatalogue[size_t(clash)].Path));
            continue;
        }
        const int existing = index.IndexOfPath(path);
        const auto sequenceMembers = [](const SWaveFormFile& e) {
            return e.Type == wftSeq ? e.Files.size() : 0;
        };
        const size_t replaced = existing >= 0 ? sequenceMembers(FCatalogue[size_t(existing)]) : 0;
        if (members - replaced + sequenceMembers(record) > CProfileListFile::kMaxSequenceMembersInList) {
            if (keepUnread)
                keep(record.Path,
                     FormatString(_("Файл \"%0\" не прочитан: в последовательностях каталога было "
                                    "бы больше %1 файлов."),
                                  record.Path, QString::number(CProfileListFile::kMaxSequenceMembersInList)));
            else
                refuse(MembersOverCapText(record.Path));
            continue;
        }
        members = members - replaced + sequenceMembers(record);
        // A file read again keeps its row.
        int row = -1;
        for (int r = 0; existing >= 0 && r < CatLV->ItemCount() && row < 0; ++r)
            if (CatLV->GroupId(r) == FCatalogue[size_t(existing)].Id)
                row = r;
        if (record.Type == wftSeq && askForMembers)
            sequences.push_back(record);
        const size_t at = size_t(index.Put(std::move(record)));
        FCatalogueDirty = true;
        ++added;
        // An entry of the watched folder whose file was never read has no row.
        if (FCatalogue[at].Type != 0)
            FillCatalogueRow(row, FCatalogue[at], -1);
    }
    if (!kept.isEmpty())
        KelMessageBox(this, KeptUnreadText(kept), _("Внимание"), MB_OK | MB_ICONWARNING);
    if (added == 0)
        return 0;
    CatLV->Sort();
    for (const SWaveFormFile& sequence : sequences)
        AskForMissingMembers(FCatalogue.MissingMembers(sequence), silent);
    SaveCatAction->setEnabled(true);
    UpdateMemoryLabel();
    ShowCatalogueTitle(true);
    NewCatAction->setEnabled(true);
    return added;
}

void TMain::AskForMissingMembers(const QStringList& missing, bool silent) {
    if (missing.isEmpty())
        return;
    QString list;
    for (int i = 0; i < missing.size(); ++i) {
        if (i == 11) {
            list += QStringLiteral("...\n");
            break;
        }
        list += QFileInfo(missing[i]).fileName() + QLatin1Char('\n');
    }
    const QString question =
        _("Некоторые файлы, содержащиеся в последовательностях, отсутствуют в каталоге") +
        QStringLiteral(":\n\n") + list + QLatin1Char('\n') + _("Добавить файлы в каталог?");
    if (KelMessageBox(this, question, _("Подтверждение загрузки файлов"), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    if (!CatalogueTakes(size_t(missing.size()), NotAddedText(missing), silent))
        return;
    QString failure;
    CCatalogueIndex index(FCatalogue);
    for (const QString& member : missing) {
        SWaveFormFile added;
        QString why;
        const int r = index.ReadFile(member, added, false, &why);
        if (r != wfrRead) {
            failure = CatalogueReadErrorText(r, member, why);
            continue;
        }
        const int clash = index.NameClash(added);
        if (clash >= 0) {
            failure = NameClashText(added.Path, FCatalogue[size_t(clash)].Path);
            continue;
        }
        FillCatalogueRow(-1, FCatalogue[size_t(index.Put(std::move(added)))], -1);
    }
    CatLV->Sort();
    if (!failure.isEmpty() && !silent)
        KelMessageBox(this, failure, _("Ошибка"), MB_OK | MB_ICONERROR);
}

void TMain::CatLVSelectItem(QTreeWidgetItem* item, bool selected) {
    DeleteFileAction->setEnabled(item && selected && !FControlsDisabled);
    SaveCatAction->setEnabled(CatLV->ItemCount() > 0);
    const bool single = item && selected && CatLV->SelCount() == 1;
    const int row = single ? CatLV->RowOf(item) : -1;
    const int index = row >= 0 && row < int(FCatalogue.size()) ? FindCatalogueEntry(row) : -1;
    const bool isSequence = index >= 0 && FCatalogue[size_t(index)].Type == wftSeq;
    AddFileToSeqAction->setEnabled(index >= 0 && ShownSequence() && !isSequence);
    if (isSequence)
        ShowSelectedSequence();
}

void TMain::ClearCatalogue() {
    // Only the end of the connection empties the catalogue during an upload:
    // the transfer stops before its next chunk.
    if (FUploading)
        FUploadCancelled = true;
    FClearDeviceMemory = true;
    ClearSequenceView();
    FCatalogue.Entries.clear();
    CatLV->Clear();
    CatLVSelectItem(nullptr, false);
    UpdateMemoryLabel();
}

void TMain::UpdateMemoryLabel() {
    MemoryLabel->setText(_("Доступный объем памяти (выборок): ") +
                         WindowGroupedNumber(double(FCatalogue.FreeSamples(FDeviceMemory))));
    LoadCatAction->setEnabled(FCatalogue.WaveformBytes() != 0);
}

void TMain::NewCatalogueActionExecute() {
    if (FUploading)
        return;
    if (FCatalogueDirty && !FCatalogue.empty() &&
        KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"), _("Внимание"),
                      MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    ClearCatalogue();
    NewCatAction->setEnabled(false);
}

void TMain::AddFileActionExecute() {
    if (FUploading)
        return;
    const QString filter =
        _("Поддерживаемые типы файлов(*.bin, *.twv, *.wv, *.seq)") +
        QStringLiteral(" (*.bin *.twv *.wv *.seq);;BIN (*.bin);;Torvel Waveform file (*.twv);;"
                       "Waveform file (*.wv);;SEQ file (*.seq);;") +
        _("Все файлы(*.*)") + QStringLiteral(" (*)");
    // A start folder that does not exist would be offered as a file name
    // ("Data"), and a typed path would be appended to it: its nearest
    // existing parent is shown instead.
    QString folder = FSettings.DataDirectory;
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder ? QString() : parent;
    }
    Torvel::PromptRequest request;
    request.kind = Torvel::PromptKind::OpenFiles;
    request.parent = this;
    request.caption = _("Открыть файл описания сигнала");
    request.directory = folder;
    request.filter = filter;
    const QStringList files = Torvel::Prompt(request).files;
    // A FIFO or a device is refused with its reason, not passed over.
    QStringList chosen;
    for (const QString& file : files)
        if (!QFileInfo(file).isDir())
            chosen.push_back(file);
    AddFilesToCatalogue(chosen, false);
}

void TMain::DeleteFileActionExecute() {
    if (FUploading || CatLV->SelCount() == 0)
        return;
    int firstSelected = -1;
    std::vector<int> rows;
    for (int r = 0; r < CatLV->ItemCount(); ++r)
        if (CatLV->Selected(r)) {
            if (firstSelected < 0)
                firstSelected = r;
            rows.push_back(r);
        }
    FCatalogueDirty = true;
    std::vector<int> ids;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (const int index = FindCatalogueEntry(*it); index >= 0)
            ids.push_back(FCatalogue[size_t(index)].Id);
    RemoveCatalogueEntries(ids);
    if (!FCatalogue.empty())
        CatLV->SetItemIndex(firstSelected > 0 ? firstSelected - 1 : 0);
    else
        CatLVSelectItem(nullptr, false);
    ShowCatalogueTitle(true);
}

void TMain::CatLVDblClick() {
    if (FUploading)
        return;
    const int row = CatLV->ItemIndex();
    if (row < 0) {
        AddFileActionExecute();
        return;
    }
    const int index = FindCatalogueEntry(row);
    if (index < 0)
        return;
    const int id = FCatalogue[size_t(index)].Id;
    // An entry the instrument refused as it stands is not sent again for a
    // playback: the operator was told, and it would only be refused again.
    bool allSettled = true;
    for (const SWaveFormFile& e : FCatalogue.Entries)
        allSettled = allSettled && (e.Loaded || FCatalogue.Refused(e));
    if ((FCatalogueDirty || !allSettled) && !LoadCatalogueToDevice())
        return;
    SelectCatalogueFile(FCatalogue.IndexOfId(id));
}

void TMain::DropFilesOnCatalogue(const QStringList& paths) {
    if (FUploading)
        return;
    // Waveform files dropped together go in together, in their order.
    QStringList files;
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        if (!QFileInfo(path).isFile())
            break;
        const QString ext = QLatin1Char('.') + QFileInfo(path).suffix();
        if (ext == QLatin1String(".twv") || ext == QLatin1String(".wv") || ext == QLatin1String(".bin") ||
            ext == QLatin1String(".seq")) {
            files.push_back(path);
        } else if (ext == QLatin1String(".ctlg")) {
            AddFilesToCatalogue(files, false);
            files.clear();
            // A catalogue dropped first replaces the present one, which is
            // not thrown away unasked, as Open does.
            const bool replace = i == 0;
            if (replace && FCatalogueDirty && !FCatalogue.empty() &&
                KelMessageBox(this, _("Все несохраненные данные будут стерты!\nПродолжить?"), _("Внимание"),
                              MB_OKCANCEL | MB_ICONWARNING) != IDOK)
                continue;
            ReadCatalogueFile(path, replace);
        }
    }
    AddFilesToCatalogue(files, false);
}

bool TMain::DeleteFileFromDevice(const SWaveFormFile& entry) {
    if (!FDevice || !FDevice->IsConnected())
        return false;
    // Only what this session stored is deleted: a name it never sent since
    // the memory was last erased is not there, or is left from before the
    // session and goes with the erase that starts its first upload. A delete
    // would only draw the instrument's refusal.
    if (!FCatalogue.MayBeInDevice(entry))
        return true;
    if (FDevice->DeleteWaveform(WaveMemoryName(entry)) != 0)
        return false;
    FCatalogue.NoteDeleted(entry);
    return true;
}
