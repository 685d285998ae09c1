// The sequence view of the catalogue page: showing one sequence, adding
// members (button, Insert key, drag from the catalogue), moving, removing,
// ticking and counting them, writing ".seq" files, new sequences, and the
// info tips of both views.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "controls/KelGroupBox.h"
#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "entry/KelNumEdit.h"
#include "profiles/ProfileListFile.h"
#include "text/FormatString.h"
#include "theme/KelStylers.h"
#include "waveforms/SequenceFile.h"
#include "waveforms/WaveFileHint.h"
#include "core/AtomicFile.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <cmath>

namespace {

// Keeps the sequence list on screen in step with the member list of one catalogue entry, where row
// i of the list stands for member i. Handlers are wired up once. After that, selecting a sequence
// in the catalogue stores its id, and every later handler finds the entry again through that id.
// Edits to members alter the entry and its rows, then pass through one routine that marks both
// sequence and catalogue as changed. While the list is being refilled, a shared flag stops tick
// events from counting as edits. Files are written only when a sequence is created or saved.
QString SequenceSaveDialog(QWidget* parent) {
    Torvel::PromptRequest r;
    r.kind = Torvel::PromptKind::SaveFile;
    r.parent = parent;
    r.caption = _("Сохранить файл последовательности");
    r.filter = _("Файл последовательности (*.seq)");
    r.defaultSuffixes = QStringList{QStringLiteral("seq")};
    const Torvel::PromptReply reply = Torvel::Prompt(r);
    QString path = reply.files.isEmpty() ? QString() : reply.files.first();
    // A name typed without a suffix gets one, so "tone" becomes "tone.seq"; a name such as
    // "tone.txt" is kept as typed. A cancelled dialog stays an empty path, which the caller takes
    // as no choice.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".seq");
    return path;
}

} // namespace

// Has to run before the other sequence handlers, since it finds the group box they caption and
// creates the count editor they show and hide.
void TMain::InstallSequenceHandlers() {
    SeqSG = findChild<TKelGroupBox*>(QStringLiteral("SeqSG"));
    const struct {
        QAction* action;
        const char* hint;
    } hints[] = {{SaveSeqAction, "Сохранить текущую последовательность"},
                 {AddFileToSeqAction, "Добавить файл в последовательность"},
                 {DelFileFromSeqAction, "Удалить выбранный файл из последовательности"},
                 {UpFileInSeqAction, "Поднять файл на одну строку"},
                 {DownFileInSeqAction, "Опустить файл на одну строку"},
                 {OpenOndrixAction, "Открыть редактор форм сигналов"}};
    for (const auto& h : hints)
        h.action->setToolTip(Torvel::Translate("Kest", h.hint));
    // Nothing is shown or selected yet. ShowSelectedSequence later enables saving, and
    // SeqLVSelectItem enables deleting and moving.
    for (QAction* a :
         {SaveSeqAction, AddFileToSeqAction, DelFileFromSeqAction, UpFileInSeqAction, DownFileInSeqAction})
        a->setEnabled(false);
    AddFileToSeqAction->setShortcut(QKeySequence(Qt::Key_Insert));
    DelFileFromSeqAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // With this context a key works only while the focus is in a widget that holds the action, or
    // in a child of it. Insert and Delete therefore keep their usual meaning in edit fields
    // elsewhere in the window.
    for (QAction* a : {AddFileToSeqAction, DelFileFromSeqAction})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The list has to hold the two actions itself, or their shortcuts would not fire while it has
    // the focus.
    SeqLV->addActions({AddFileToSeqAction, DelFileFromSeqAction});
    connect(SaveSeqAction, &QAction::triggered, this, Guarded([this] { SaveSequenceActionExecute(); }));
    connect(AddFileToSeqAction, &QAction::triggered, this, Guarded([this] { AddFileToSeqActionExecute(); }));
    connect(DelFileFromSeqAction, &QAction::triggered, this,
            Guarded([this] { DeleteFileFromSeqActionExecute(); }));
    connect(UpFileInSeqAction, &QAction::triggered, this, Guarded([this] { UpInSeqActionExecute(); }));
    connect(DownFileInSeqAction, &QAction::triggered, this, Guarded([this] { DownInSeqActionExecute(); }));
    connect(AddSeqToCatAction, &QAction::triggered, this, Guarded([this] { AddSequenceActionExecute(); }));

    SeqLV->setSelectionMode(QAbstractItemView::SingleSelection);
    SeqLV->SetDragEnabledAuto(true);
    CatLV->SetDragEnabledAuto(true);
    SeqLV->OnSelectItem = Guarded(
        [this](TKelListView*, QTreeWidgetItem* item, bool selected) { SeqLVSelectItem(item, selected); });
    SeqLV->OnItemChecked = Guarded([this](TKelListView*, QTreeWidgetItem* item) { SeqLVItemChecked(item); });
    SeqLV->OnDblClick = Guarded([this](TKelListView*) { SeqLVDblClick(); });
    SeqLV->OnInfoTip =
        Guarded([this](TKelListView*, QTreeWidgetItem* item, QString& tip) { SeqLVInfoTip(item, tip); });
    CatLV->OnInfoTip =
        Guarded([this](TKelListView*, QTreeWidgetItem* item, QString& tip) { CatLVInfoTip(item, tip); });
    // Both lists share one pair of drag handlers, which tell adding from reordering by comparing
    // source and target.
    for (TKelListView* lv : {CatLV, SeqLV}) {
        lv->OnDragOver = Guarded([this](TKelListView* target, QObject* source, const QPoint& pos,
                                        bool& accept) { CatToSeqDragOver(target, source, pos, accept); });
        lv->OnDragDrop = Guarded([this](TKelListView* target, QObject* source, const QPoint& pos) {
            CatToSeqDragDrop(target, source, pos);
        });
    }

    // The editor is a sibling of the list, not its child, so SeqLVDblClick has to place it in the
    // coordinates of the list's parent.
    ReplaysCountEdit = new TKelNumEdit(SeqLV->parentWidget());
    ReplaysCountEdit->setObjectName(QStringLiteral("ReplaysCountEdit"));
    // A count of 0 would be written but read back as 1: the least count is 1.
    ReplaysCountEdit->SetMinValue(1);
    ReplaysCountEdit->SetMaxValue(65535);
    ReplaysCountEdit->SetIncrement(1);
    ReplaysCountEdit->SetAccuracy(0);
    ReplaysCountEdit->OnValidate = Guarded([this](QObject*) { ReplaysCountEditValidate(); });
    ReplaysCountEdit->OnExit = Guarded([this](QObject*) { ReplaysCountEditExit(); });
    ReplaysCountEdit->hide();
}

// In restricted mode the tip is left just as it came in. Otherwise it is replaced, and a row
// without a catalogue entry gets an empty tip.
void TMain::CatLVInfoTip(QTreeWidgetItem* item, QString& tip) {
    if (FRestricted)
        return;
    // The catalogue list can be sorted, so a row number is no index into FCatalogue and has to be
    // translated.
    const int index = FindCatalogueEntry(CatLV->RowOf(item));
    tip = index >= 0 ? FCatalogue[size_t(index)].Hint : QString();
}

// A member holds only a file name, so its hint is borrowed from the catalogue entry for the same
// file. A member whose file is not in the catalogue shows an empty tip.
void TMain::SeqLVInfoTip(QTreeWidgetItem* item, QString& tip) {
    if (FRestricted)
        return;
    tip.clear();
    const SWaveFormFile* sequence = ShownSequence();
    const int row = SeqLV->RowOf(item);
    if (!sequence || row < 0 || row >= int(sequence->Files.size()))
        return;
    const int index = FCatalogue.IndexOfFile(sequence->Files[size_t(row)].FileName);
    if (index >= 0)
        tip = FCatalogue[size_t(index)].Hint;
}

// Looks the entry up by id on each call, so the shown sequence is still found after entries change
// places. Returns null when no sequence is shown or its id is no longer in the catalogue; callers
// must check. The pointer leads into the catalogue itself, so take it afresh in each handler
// rather than storing it.
SWaveFormFile* TMain::ShownSequence() {
    if (FSelectedSequence < 0)
        return nullptr;
    const int index = FCatalogue.IndexOfId(FSelectedSequence);
    return index >= 0 ? &FCatalogue[size_t(index)] : nullptr;
}

// Draws one member into the list without touching the sequence. A negative row appends a new one,
// and a row past the end is ignored. The first column counts from 1, so row 2 shows "3".
void TMain::SetSequenceRow(int row, const SFileInSeq& entry) {
    if (row < 0) {
        SeqLV->AddItem(QString());
        row = SeqLV->ItemCount() - 1;
    } else if (row >= SeqLV->ItemCount()) {
        return;
    }
    SeqLV->SetChecked(row, entry.Use);
    QTreeWidgetItem* item = SeqLV->Item(row);
    item->setText(0, QString::number(row + 1));
    TKelListView::SetSubItems(item, {QFileInfo(entry.FileName).fileName(), QString::number(entry.Replays)});
}

// Sets the flag on the shown entry and rebuilds the caption from it: a changed "a.seq" appears as
// "(a.seq*)" after the fixed text. With no sequence shown, no entry is touched and the bare
// caption remains.
void TMain::SetSequenceModified(bool mark) {
    QString title;
    if (SWaveFormFile* sequence = ShownSequence()) {
        sequence->Modified = mark;
        title = sequence->Name + (mark ? QStringLiteral("*") : QString());
    }
    const QString caption = _("Последовательность сигналов");
    SeqSG->SetCaption(title.trimmed().isEmpty() ? caption
                                                : caption + QStringLiteral(" (") + title + QLatin1Char(')'));
}

// The common end of every member edit: ticking, count, adding, moving and deleting. A new kind of
// edit has to call it too, or the change would show no star.
void TMain::MarkSequenceEdited() {
    // The instrument holds the sequence as it was: the next upload sends it again.
    if (SWaveFormFile* sequence = ShownSequence())
        sequence->Loaded = false;
    SetSequenceModified(true);
    FCatalogueDirty = true;
}

// Only redraws the caption; the caller decides whether the star is due. A blank catalogue name
// leaves the caption without brackets.
void TMain::ShowCatalogueTitle(bool mark) {
    const QString title = FCatalogueFileName.trimmed().isEmpty()
                              ? QString()
                              : FCatalogueFileName + (mark ? QStringLiteral("*") : QString());
    const QString caption = _("Каталог сигналов");
    CatListSG->SetCaption(
        title.trimmed().isEmpty() ? caption : caption + QStringLiteral(" (") + title + QLatin1Char(')'));
}

// Acts only when exactly one catalogue row is selected and it is a sequence. Selecting a waveform
// file leaves the present sequence on view, which is what lets the user pick files to add to it.
void TMain::ShowSelectedSequence() {
    if (CatLV->SelCount() != 1)
        return;
    const int index = FindCatalogueEntry(CatLV->ItemIndex());
    if (index < 0 || FCatalogue[size_t(index)].Type != wftSeq)
        return;
    // The id must be set before the caption call below, because SetSequenceModified writes to
    // whichever sequence the id names. With the old id, the new entry's flag would land on the
    // previous sequence.
    FSelectedSequence = FCatalogue[size_t(index)].Id;
    SetSequenceModified(FCatalogue[size_t(index)].Modified);
    // Setting the ticks of the new rows must not be taken for the user's ticking, which would mark
    // an untouched sequence as edited.
    FFillingSequenceView = true;
    SeqLV->Clear();
    for (const SFileInSeq& entry : FCatalogue[size_t(index)].Files)
        SetSequenceRow(-1, entry);
    FFillingSequenceView = false;
    SaveSeqAction->setEnabled(true);
}

void TMain::ClearSequenceView() {
    if (FSelectedSequence < 0)
        return;
    SaveSeqAction->setEnabled(false);
    FFillingSequenceView = true;
    SeqLV->Clear();
    FFillingSequenceView = false;
    // Dropped before the caption is reset: with no sequence shown, SetSequenceModified(false)
    // changes only the caption. In the other order it would wipe the Modified flag of a sequence
    // with unsaved edits.
    FSelectedSequence = -1;
    SetSequenceModified(false);
    // Called directly to switch off the row actions, so that this does not depend on the emptied
    // list sending a selection event.
    SeqLVSelectItem(nullptr, false);
}

// Derives the state of the row actions from the selection: deleting needs a selected row, while
// moving and the count need exactly one. A null item switches them all off.
void TMain::SeqLVSelectItem(QTreeWidgetItem* item, bool selected) {
    const bool on = item && selected;
    DelFileFromSeqAction->setEnabled(on);
    const bool single = on && SeqLV->SelCount() == 1;
    UpFileInSeqAction->setEnabled(single);
    DownFileInSeqAction->setEnabled(single);
    // The selection handler is attached before the editor is created, hence the check.
    if (ReplaysCountEdit)
        ReplaysCountEdit->setEnabled(single);
}

// Copies a tick from the list into the member on the same row. Events raised while the list is
// being filled are ignored, as they only reflect what the entry already holds.
void TMain::SeqLVItemChecked(QTreeWidgetItem* item) {
    SWaveFormFile* sequence = ShownSequence();
    if (FFillingSequenceView || !sequence || !item)
        return;
    const int row = SeqLV->RowOf(item);
    if (row < 0 || row >= int(sequence->Files.size()))
        return;
    sequence->Files[size_t(row)].Use = SeqLV->Checked(row);
    MarkSequenceEdited();
}

// Opens the count editor over the third column of the selected row, loaded with that member's
// count. Nothing is stored here; ReplaysCountEditValidate does that.
void TMain::SeqLVDblClick() {
    SWaveFormFile* sequence = ShownSequence();
    const int row = SeqLV->ItemIndex();
    if (SeqLV->SelCount() != 1 || !sequence || row < 0 || row >= int(sequence->Files.size()))
        return;
    QHeaderView* header = SeqLV->header();
    const QRect bounds = SeqLV->visualItemRect(SeqLV->Item(row));
    const QPoint origin = SeqLV->viewport()->mapTo(SeqLV->parentWidget(), QPoint(0, 0));
    // Centres the 160 pixel editor in the third column. With the list at x 10 and columns of 40,
    // 200 and 120, this gives 40 + 10 + 200 + (120 - 160) / 2 = 230, so the editor overhangs a
    // narrow column by 20 on either side.
    const int left =
        header->sectionSize(0) + SeqLV->x() + header->sectionSize(1) + (header->sectionSize(2) - 160) / 2;
    // A row is lower than the editor needs to show its digits: it grows
    // about the row's middle.
    const int height = std::max(bounds.height(), ReplaysCountEdit->GetMinEditHeight());
    // For a row 20 high at top 40, a viewport origin of 30 and an editor needing 28, the top is 40
    // + 30 + 1 - (28 - 20) / 2 = 67.
    ReplaysCountEdit->setGeometry(left, bounds.top() + origin.y() + 1 - (height - bounds.height()) / 2, 160,
                                  height);
    // Outside the side panel's containers: it takes the window's present style itself.
    ReplaysCountEdit->SetComponentStyle(MainAppStyler->Style());
    ReplaysCountEdit->show();
    ReplaysCountEdit->raise();
    // The change handler is taken off while the stored count is loaded, so that this is not
    // reported as a change by the user, and is put back right after.
    const auto onChange = std::exchange(ReplaysCountEdit->OnChange, nullptr);
    ReplaysCountEdit->SetValue(sequence->Files[size_t(row)].Replays);
    ReplaysCountEdit->OnChange = onChange;
    ReplaysCountEdit->setFocus();
}

// Stores the count in the member on the currently selected row, not in one remembered from the
// double click. If the selection no longer names exactly one member, nothing is written.
void TMain::ReplaysCountEditValidate() {
    SWaveFormFile* sequence = ShownSequence();
    if (FFillingSequenceView || !sequence)
        return;
    const int row = SeqLV->ItemIndex();
    if (SeqLV->SelCount() != 1 || row < 0 || row >= int(sequence->Files.size()))
        return;
    // The fraction is cut off, not rounded: 3.7 is stored as 3. The range from 1 to 65535 rests on
    // the limits given to the editor when it was created.
    sequence->Files[size_t(row)].Replays = int(std::trunc(ReplaysCountEdit->GetValue()));
    SetSequenceRow(row, sequence->Files[size_t(row)]);
    ReplaysCountEdit->hide();
    MarkSequenceEdited();
    ReplaysCountEditExit();
}

// Closes the editor without storing anything, so leaving it does not by itself change the member.
void TMain::ReplaysCountEditExit() {
    ReplaysCountEdit->hide();
}

void TMain::AddFileToSeqActionExecute() {
    if (CatLV->SelCount() == 0)
        return;
    const int index = FindCatalogueEntry(CatLV->ItemIndex());
    // A sequence holds waveform files only, so a selected sequence is not added to another one.
    if (index < 0 || FCatalogue[size_t(index)].Type == wftSeq)
        return;
    AddFileToSequence(FCatalogue[size_t(index)].Path, -1);
}

// Adds a file to the shown sequence at the given row, or at the end for -1. All checks come before
// the first change, so a refusal leaves both sequence and list as they were. Nothing here looks
// for duplicates: the same file may be a member several times.
void TMain::AddFileToSequence(const QString& path, int row) {
    SWaveFormFile* sequence = ShownSequence();
    if (!QFileInfo(path).isFile() || !sequence || sequence->Type != wftSeq)
        return;
    // Tested before adding, so a sequence can hold exactly kMaxSequenceFiles members and only the
    // next one is refused.
    if (int(sequence->Files.size()) >= kMaxSequenceFiles) {
        KelMessageBox(this,
                      _("Последовательность не может содержать более ") + QString::number(kMaxSequenceFiles) +
                          _(" файлов."),
                      _("Внимание"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The members of all sequences are held to what the profile list keeps.
    const size_t cap = CProfileListFile::kMaxSequenceMembersInList;
    if (FCatalogue.MemberCount() >= cap) {
        KelMessageBox(
            this,
            FormatString(_("В последовательностях каталога уже %0 файлов: больше в них добавить нельзя."),
                         QString::number(cap)),
            _("Внимание"), MB_OK | MB_ICONWARNING);
        return;
    }
    // A ".seq" line cannot carry every path: refuse it now rather than
    // write a file that reads back otherwise.
    if (!IsSequenceMemberPath(path)) {
        KelMessageBox(this,
                      _("Путь к файлу не может быть записан в файл последовательности:") + QLatin1Char('\n') +
                          path,
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    // A new member starts ticked and with a count of 1.
    sequence->Files.push_back(SFileInSeq{path, 1, true});
    SetSequenceRow(-1, sequence->Files.back());
    if (row == -1) {
        MarkSequenceEdited();
        return;
    }
    const int n = int(sequence->Files.size());
    // Inserting is done by appending and then moving up. Dropping on row 1 of a sequence of four
    // gives n = 5 and a move of entry 4 by 1 - 5 + 1 = -3, which lands on row 1. The move also
    // marks the sequence as edited.
    MoveSequenceEntry(n - 1, row - n + 1);
}

// Moves a member by delta places, down when positive, and keeps it selected. A zero delta or an
// index outside the sequence does nothing.
void TMain::MoveSequenceEntry(int index, int delta) {
    SWaveFormFile* sequence = ShownSequence();
    if (!sequence || index < 0 || index >= int(sequence->Files.size()) || delta == 0)
        return;
    const int direction = delta > 0 ? 1 : -1;
    const int steps = MoveSequenceMember(sequence->Files, index, delta);
    // The members between the old and the new place have shifted too, so the whole span is
    // redrawn: from index 4 by three steps up, rows 4, 3, 2 and 1. The sequence is reordered
    // first, so a tick event from a redrawn row only writes back the value already there.
    for (int j = 0; j <= steps; ++j) {
        const int row = index + direction * j;
        SetSequenceRow(row, sequence->Files[size_t(row)]);
    }
    // The selection follows the member to its new row, so repeated use of the up or down action
    // carries the same member along.
    SeqLV->SetSelected(index, false);
    SeqLV->SetItemIndex(index + direction * steps);
    MarkSequenceEdited();
}

void TMain::UpInSeqActionExecute() {
    const SWaveFormFile* sequence = ShownSequence();
    const int row = SeqLV->ItemIndex();
    if (sequence && row >= 0 && row < int(sequence->Files.size()))
        MoveSequenceEntry(row, -1);
}

void TMain::DownInSeqActionExecute() {
    const SWaveFormFile* sequence = ShownSequence();
    const int row = SeqLV->ItemIndex();
    if (sequence && row >= 0 && row < int(sequence->Files.size()))
        MoveSequenceEntry(row, 1);
}

// Removes the selected members from the sequence only; their files stay on disk and in the
// catalogue.
void TMain::DeleteFileFromSeqActionExecute() {
    SWaveFormFile* sequence = ShownSequence();
    if (SeqLV->SelCount() == 0 || !sequence || sequence->Type != wftSeq)
        return;
    std::vector<int> rows;
    for (int r = 0; r < SeqLV->ItemCount(); ++r)
        if (SeqLV->Selected(r) && r < int(sequence->Files.size()))
            rows.push_back(r);
    if (rows.empty())
        return;
    // The row above the first removed one gets the selection, or row 0 if there is none above.
    // That row survives the removal, so the index holds as long as any member is left.
    const int focus = rows.front() > 0 ? rows.front() - 1 : 0;
    // Erased from the last to the first, because each removal shifts the members behind it. For
    // rows 1 and 3, erasing 1 first would make 3 point at the wrong member.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        sequence->Files.erase(sequence->Files.begin() + *it);
    // The list is rebuilt as a whole, since the numbers in the first column change for every row
    // after a removed one.
    FFillingSequenceView = true;
    SeqLV->Clear();
    for (const SFileInSeq& entry : sequence->Files)
        SetSequenceRow(-1, entry);
    FFillingSequenceView = false;
    if (!sequence->Files.empty())
        SeqLV->SetItemIndex(focus);
    else
        SeqLVSelectItem(nullptr, false);
    MarkSequenceEdited();
}

void TMain::CatToSeqDragOver(TKelListView* target, QObject* source, const QPoint&, bool& accept) {
    // Refusal is the starting point, so each early return below turns the drag down.
    accept = false;
    if (CatLV->SelCount() != 1 || CatLV->ItemIndex() >= int(FCatalogue.size()) || !ShownSequence())
        return;
    const int index = FindCatalogueEntry(CatLV->ItemIndex());
    if (index < 0 || FCatalogue[size_t(index)].Type == wftSeq)
        return;
    // Only the sequence list takes drops, from the catalogue to add a file or from itself to
    // reorder. The catalogue list is never a target.
    accept = (source == CatLV && target == SeqLV) || (source == SeqLV && target == SeqLV);
}

void TMain::CatToSeqDragDrop(TKelListView* target, QObject* source, const QPoint& pos) {
    auto* from = qobject_cast<TKelListView*>(source);
    if (!target || !from || from->ItemIndex() < 0 || from->ItemIndex() >= int(FCatalogue.size()))
        return;
    const int index = FindCatalogueEntry(CatLV->ItemIndex());
    if (index < 0)
        return;
    const QString path = FCatalogue[size_t(index)].Path;
    const int dropRow = target->RowAt(pos);
    if (from == CatLV) {
        // A drop on a row places the file there; a drop below the rows gives -1, which appends it.
        AddFileToSequence(path, dropRow);
    } else if (from == SeqLV) {
        const SWaveFormFile* sequence = ShownSequence();
        const int s = SeqLV->ItemIndex();
        // A drop below the last row takes the entry to the end.
        const int to = dropRow < 0 && sequence ? int(sequence->Files.size()) - 1 : dropRow;
        // The move takes a distance, not a target: row 1 dropped on row 3 gives 2, and dropped
        // below the last of five rows gives 4 - 1 = 3. A drop on its own row gives 0, which the
        // move ignores.
        MoveSequenceEntry(s, to - s);
    }
}

// Creates an empty sequence file, enters it in the catalogue and shows it. Room in the catalogue
// is checked before the dialog, so the user is not asked for a name that could not be used.
void TMain::AddSequenceActionExecute() {
    if (FUploading || !CatalogueTakes(1, _("Последовательность не добавлена в каталог."), false))
        return;
    const QString path = SequenceSaveDialog(this);
    if (path.isEmpty())
        return;
    // Must come before the write below, which replaces the chosen file with an empty one: a file
    // already in the catalogue would lose its contents.
    if (FCatalogue.IndexOfPath(path) >= 0) {
        KelMessageBox(this, _("Загружаемый файл не может быть прочитан или уже находится в каталоге"),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    if (Torvel::WriteFileAtomic(path, std::string()) != 0) {
        KelMessageBox(this, _("Не удалось сохранить файл последовательности."), _("Ошибка"),
                      MB_OK | MB_ICONERROR);
        return;
    }
    SWaveFormFile sequence;
    sequence.Name = QFileInfo(path).fileName();
    sequence.Path = path;
    sequence.Type = wftSeq;
    MakeWaveFormFileHint(sequence);
    // The id is what ShownSequence later searches for, so it must differ from that of every other
    // entry; the counter moves on with each one given out.
    sequence.Id = FCatalogue.NextEntryId++;
    FCatalogue.Entries.push_back(sequence);
    FillCatalogueRow(-1, FCatalogue.Entries.back(), -1);
    const int row = CatLV->ItemCount() - 1;
    // ShowSelectedSequence acts only on a single selected row, so any earlier selection has to go
    // first.
    for (int r = 0; r < CatLV->ItemCount(); ++r)
        CatLV->SetSelected(r, false);
    CatLV->SetItemIndex(row);
    // Sorting may move the new row, so it comes after the selection is set: row is the new entry's
    // place only until then. ShowSelectedSequence asks the list for the current index again.
    CatLV->Sort();
    ShowSelectedSequence();
    SaveCatAction->setEnabled(true);
    UpdateMemoryLabel();
}

// Writes the shown sequence back to its own path, provided a file still exists there. If writing
// fails, the star stays and the edits remain in memory.
void TMain::SaveSequenceActionExecute() {
    SWaveFormFile* sequence = ShownSequence();
    if (!sequence || !QFileInfo(sequence->Path).isFile())
        return;
    if (Torvel::WriteFileAtomic(sequence->Path, BuildSequenceText(sequence->Files)) != 0) {
        KelMessageBox(this, _("Не удалось сохранить файл последовательности."), _("Ошибка"),
                      MB_OK | MB_ICONERROR);
        return;
    }
    // Clears the star of the sequence only. The catalogue's own dirty flag and the Loaded state
    // are left alone, since saving the file neither saves the catalogue nor sends anything to the
    // instrument.
    SetSequenceModified(false);
}
