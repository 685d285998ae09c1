#include "xmltext/XMLMemo.h"

#include "controls/ContextMenuLook.h"
#include "controls/KeyboardMenu.h"
#include "controls/TextFieldMenu.h"
#include "core/LibraryLoad.h"
#include "core/Translate.h"
#include "theme/PlainFocusMark.h"
#include "xmltext/SciLexerPlugin.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

struct SciLexerModule {
    QString name = QStringLiteral("SciLexer.DLL");
    void* handle = nullptr;
    TSciLexerCreate create = nullptr;
    TSciLexerSend send = nullptr;
    TSciLexerPasted pasted = nullptr;           // optional
    TSciLexerSetCopyHook setCopyHook = nullptr; // optional
};

SciLexerModule& XmlMemoModule() {
    static SciLexerModule module;
    return module;
}

// Loads the library once (beside the executable first, then along the
// loader's path); a library without both functions counts as missing.
void LoadSciLexer() {
    SciLexerModule& m = XmlMemoModule();
    if (m.handle)
        return;
    void* h = Torvel::LoadLibraryBesideProgram(m.name.toStdString());
    if (!h)
        return;
    auto create = reinterpret_cast<TSciLexerCreate>(dlsym(h, kSciLexerCreateName));
    auto send = reinterpret_cast<TSciLexerSend>(dlsym(h, kSciLexerSendName));
    if (!create || !send) {
        dlclose(h);
        return;
    }
    m.handle = h; // kept for the rest of the run
    m.create = create;
    m.send = send;
    m.pasted = reinterpret_cast<TSciLexerPasted>(dlsym(h, kSciLexerPastedName));
    m.setCopyHook = reinterpret_cast<TSciLexerSetCopyHook>(dlsym(h, kSciLexerSetCopyHookName));
}

// The line ends of a pasted text as the editor converts them to its own.
QByteArray WithLineEnds(const QByteArray& text, int eolMode) {
    const char* eol = eolMode == TXMLMemo::SC_EOL_CRLF ? "\r\n"
                      : eolMode == TXMLMemo::SC_EOL_CR ? "\r"
                                                       : "\n";
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.append(eol);
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

void TXMLMemo::SetLibraryName(const QString& name) {
    SciLexerModule& m = XmlMemoModule();
    m.name = name;
    // The old library stays loaded (its editors may still live).
    m.handle = nullptr;
    m.create = nullptr;
    m.send = nullptr;
    m.pasted = nullptr;
    m.setCopyHook = nullptr;
}

QString TXMLMemo::LibraryName() {
    return XmlMemoModule().name;
}

TXMLMemo::TXMLMemo(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // The text stands back from the edge by the focus mark's room: the mark
    // goes round the text, not over it.
    layout->setContentsMargins(3, 3, 3, 3);
    LoadSciLexer();
    SciLexerModule& m = XmlMemoModule();
    if (m.create)
        FEditor = static_cast<QWidget*>(m.create(this));
    if (FEditor) {
        layout->addWidget(FEditor);
        SetUpEditor();
        if (m.setCopyHook)
            m.setCopyHook(FEditor, &TXMLMemo::CopyHook, this);
        // By the signal's name: the package does not link the editor's library.
        connect(FEditor, SIGNAL(SCN_MODIFIED(int, int, const char*, int, int, int, int, int, int, int)), this,
                SLOT(EditorModified(int, int, const char*, int, int, int, int, int, int, int)));
    } else {
        // No colouring component: a plain box with the same interface.
        FPlain = new QPlainTextEdit(this);
        FPlain->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(FPlain);
    }
    QWidget* editor = EditorWidget();
    setFocusProxy(editor);
    TPlainFocusMark::Mark(this);
    editor->installEventFilter(this);
    if (FPlain) {
        // The plain box's menu is that of the package's other text fields.
        TTextFieldMenu::Give(FPlain);
    } else {
        // The right button's menu requests arrive at the text area.
        auto* area = qobject_cast<QAbstractScrollArea*>(editor);
        QWidget* text = area ? area->viewport() : editor;
        if (text != editor)
            text->installEventFilter(this);
        TKeyboardMenu::Install(editor, text, [this] { return CaretPoint(); });
    }
}

bool TXMLMemo::eventFilter(QObject* watched, QEvent* event) {
    QWidget* editor = EditorWidget();
    if (FEditor && event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        (watched == editor || static_cast<QWidget*>(watched)->parentWidget() == editor)) {
        ShowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        event->accept();
        return true;
    }
    // The mark is the control's, the focus its editor's.
    if (watched == editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched != editor || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
    // A box in a dialog: Tab and Shift+Tab go on to the dialog's next and
    // previous control, as with Ctrl held.
    if (tab && !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        focusNextPrevChild(k->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QPoint TXMLMemo::CaretPoint() {
    if (!FEditor)
        return FPlain->cursorRect().bottomLeft();
    const std::intptr_t pos = SendEditor(SCI_GETCURRENTPOS);
    const std::intptr_t line = SendEditor(SCI_LINEFROMPOSITION, std::uintptr_t(pos));
    const auto x = int(SendEditor(SCI_POINTXFROMPOSITION, 0, pos));
    const auto y = int(SendEditor(SCI_POINTYFROMPOSITION, 0, pos));
    return {x, y + int(SendEditor(SCI_TEXTHEIGHT, std::uintptr_t(line)))};
}

void TXMLMemo::ShowMenu(const QPoint& global) {
    QWidget* editor = EditorWidget();
    auto* menu = new QMenu(editor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [menu](const QString& caption, bool enabled, auto command) {
        QAction* a = menu->addAction(caption);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, menu, command);
    };
    const bool writable = !SendEditor(SCI_GETREADONLY);
    const bool selected = !SendEditor(SCI_GETSELECTIONEMPTY);
    const auto send = [this](unsigned message) { return [this, message] { SendEditor(message); }; };
    add(_("Отменить"), writable && SendEditor(SCI_CANUNDO), send(SCI_UNDO));
    add(_("Повторить"), writable && SendEditor(SCI_CANREDO), send(SCI_REDO));
    menu->addSeparator();
    add(_("Вырезать"), writable && selected, send(SCI_CUT));
    add(_("Копировать"), selected, send(SCI_COPY));
    add(_("Вставить"), writable && SendEditor(SCI_CANPASTE), send(SCI_PASTE));
    add(_("Удалить"), writable && selected, send(SCI_CLEAR));
    menu->addSeparator();
    add(_("Выделить все"), true, send(SCI_SELECTALL));
    GiveOwnersMenuLook(menu, this);
    menu->popup(global);
}

TXMLMemo::~TXMLMemo() {
    // The editor, a child, outlives this part of the box.
    if (FEditor && XmlMemoModule().setCopyHook)
        XmlMemoModule().setCopyHook(FEditor, nullptr, nullptr);
}

QWidget* TXMLMemo::EditorWidget() const {
    return FEditor ? FEditor : static_cast<QWidget*>(FPlain);
}

std::intptr_t TXMLMemo::SendEditor(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    // An editor exists only while the library's functions are bound.
    if (!FEditor || !XmlMemoModule().send)
        return 0;
    return XmlMemoModule().send(FEditor, msg, wParam, lParam);
}

void TXMLMemo::SetAStyle(int style, std::uint32_t fore, std::uint32_t back, int size, const char* face) {
    SendEditor(SCI_STYLESETFORE, std::uintptr_t(style), fore);
    SendEditor(SCI_STYLESETBACK, std::uintptr_t(style), back);
    if (size > 0)
        SendEditor(SCI_STYLESETSIZE, std::uintptr_t(style), size);
    if (face)
        SendEditor(SCI_STYLESETFONT, std::uintptr_t(style), reinterpret_cast<std::intptr_t>(face));
}

void TXMLMemo::SetUpEditor() {
    // Every character of the document is kept: the editor works in UTF-8.
    SendEditor(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendEditor(SCI_SETLEXER, SCLEX_XML);
    SendEditor(SCI_STYLECLEARALL);
    SendEditor(SCI_SETSCROLLWIDTH, 1);
    SendEditor(SCI_SETSCROLLWIDTHTRACKING, 1);
    // The lines on the screen keep their layout between keystrokes: laid out
    // anew at each repaint, a screen of kilobyte lines took tens of
    // milliseconds a key.
    SendEditor(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    // The shown breaks follow each edit from its notice before the change.
    // The notices after it are left out unless an assistive tool listens:
    // the editor's library counts the characters from the document's start
    // to the edit for each of them, tens of milliseconds a key in a
    // document of megabytes (the plugin adds them when a tool starts).
    // An insertion is checked before it is made: a long line pasted or
    // dropped in one piece is shown broken like one given by SetText, since
    // the editor lays out the whole line the caret is in at every key.
    int events = SC_MOD_INSERTCHECK | SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
    if (QAccessible::isActive())
        events |= SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT;
    SendEditor(SCI_SETMODEVENTMASK, std::uintptr_t(events));
    const std::uint32_t white = 0x00FFFFFF;
    SetAStyle(SCE_H_TAG, 0x00FF0000, white);
    SetAStyle(SCE_H_COMMENT, 0x00008000, white);
    SetAStyle(SCE_H_ATTRIBUTE, 0x000000FF, white);
    SetAStyle(SCE_H_DOUBLESTRING, 0x00FF0080, white);
    SendEditor(SCI_STYLESETBOLD, SCE_H_DOUBLESTRING, 1);
    SetAStyle(SCE_H_SINGLESTRING, 0x00FF0080, white);
}

QString TXMLMemo::GetText() {
    if (!FEditor)
        return FPlain->toPlainText();
    const std::intptr_t n = SendEditor(SCI_GETLENGTH);
    std::vector<char> buffer(size_t(n) + 1, '\0');
    SendEditor(SCI_GETTEXT, std::uintptr_t(n + 1), reinterpret_cast<std::intptr_t>(buffer.data()));
    const QByteArray shown = QByteArray::fromRawData(buffer.data(), qsizetype(n));
    return QString::fromUtf8(FBreaks.Breaks().empty() ? shown : FBreaks.Text(shown));
}

std::intptr_t TXMLMemo::CopyHook(void* memo, const char* text, std::intptr_t length, int rectangular,
                                 const char** out) {
    return static_cast<TXMLMemo*>(memo)->Copied(text, length, rectangular != 0, out);
}

std::intptr_t TXMLMemo::Copied(const char* text, std::intptr_t length, bool rectangular, const char** out) {
    // A rectangle's rows are shown lines, each ended by a line end of the
    // rectangle's own: taken as shown.
    if (rectangular || FBreaks.Breaks().empty() || !text || length < 0)
        return -1;
    const QByteArray copied = QByteArray::fromRawData(text, qsizetype(length));
    // The selection's ranges in their order (a copy, a cut, a drag, the
    // primary selection) ...
    std::vector<std::pair<std::intptr_t, std::intptr_t>> ranges;
    const std::intptr_t count = SendEditor(SCI_GETSELECTIONS);
    for (std::intptr_t i = 0; i < count; ++i)
        ranges.emplace_back(SendEditor(SCI_GETSELECTIONNSTART, std::uintptr_t(i)),
                            SendEditor(SCI_GETSELECTIONNEND, std::uintptr_t(i)));
    if (!CopiedFrom(copied, ranges)) {
        // ... or the whole lines the selection touches (a line copied or cut).
        const std::intptr_t first =
            SendEditor(SCI_LINEFROMPOSITION, std::uintptr_t(SendEditor(SCI_GETSELECTIONSTART)));
        const std::intptr_t last =
            SendEditor(SCI_LINEFROMPOSITION, std::uintptr_t(SendEditor(SCI_GETSELECTIONEND)));
        std::intptr_t end = SendEditor(SCI_POSITIONFROMLINE, std::uintptr_t(last + 1));
        if (end < 0)
            end = SendEditor(SCI_GETLENGTH);
        ranges.assign(1, {SendEditor(SCI_POSITIONFROMLINE, std::uintptr_t(first)), end});
        if (!CopiedFrom(copied, ranges))
            return -1; // not from the shown text: taken as it is
    }
    *out = FCopied.constData();
    return FCopied.size();
}

bool TXMLMemo::CopiedFrom(const QByteArray& copied,
                          const std::vector<std::pair<std::intptr_t, std::intptr_t>>& ranges) {
    FCopied.clear();
    std::intptr_t at = 0;
    for (const auto& [from, to] : ranges) {
        const std::intptr_t length = to - from;
        if (from < 0 || length < 0 || length > copied.size() - at)
            return false;
        if (length == 0)
            continue;
        const auto* shown =
            reinterpret_cast<const char*>(SendEditor(SCI_GETRANGEPOINTER, std::uintptr_t(from), length));
        if (!shown || std::memcmp(shown, copied.constData() + at, size_t(length)) != 0)
            return false;
        FCopied += FBreaks.Text(QByteArray::fromRawData(shown, qsizetype(length)), from);
        at += length;
    }
    return at == copied.size();
}

void TXMLMemo::CheckInsertion(std::ptrdiff_t position, std::ptrdiff_t length) {
    FInsertionPos = -1;
    const TSciLexerPasted pasted = XmlMemoModule().pasted;
    if (!pasted)
        return;
    const char* data = nullptr;
    const std::intptr_t n = pasted(FEditor, &data);
    if (n < 0 || !data)
        return; // typed, or put in by a message: no paste under way
    const QByteArray text = QByteArray::fromRawData(data, qsizetype(n));
    // The editor's toolkit port turns a paste's line ends into the
    // document's own whatever it is told; what was pasted goes in as it was.
    const bool converted = text.size() != length;
    if (converted && WithLineEnds(text, int(SendEditor(SCI_GETEOLMODE))).size() != length)
        return; // not the paste's text: it goes in as it is
    QByteArray shown = text;
    FInsertionBreaks.clear();
    if (text.size() > CLongLineBreaks::kLongLine)
        shown = CLongLineBreaks::Break(text, FInsertionBreaks);
    if (FInsertionBreaks.empty()) {
        if (converted)
            SendEditor(SCI_CHANGEINSERTION, std::uintptr_t(text.size()),
                       reinterpret_cast<std::intptr_t>(text.constData()));
        return;
    }
    FInsertionPos = position;
    FInsertionLength = shown.size();
    // The editor copies the text it is given here.
    SendEditor(SCI_CHANGEINSERTION, std::uintptr_t(shown.size()),
               reinterpret_cast<std::intptr_t>(shown.constData()));
}

void TXMLMemo::EditorModified(int position, int type, const char* text, int length, int, int, int, int, int,
                              int) {
    if (FReplacing)
        return;
    if (type & SC_MOD_INSERTCHECK) {
        CheckInsertion(position, length);
        return;
    }
    if (type & SC_PERFORMED_USER)
        FBreaks.ForgetRedo();
    if (type & SC_MOD_BEFOREINSERT) {
        if (type & SC_PERFORMED_REDO) {
            FBreaks.Redone(position, length, text);
        } else if (FInsertionPos == position && FInsertionLength == length && !(type & SC_PERFORMED_UNDO)) {
            FBreaks.InsertedBroken(position, length, FInsertionBreaks);
        } else {
            FBreaks.Inserted(position, length, text, type & SC_PERFORMED_UNDO);
        }
        FInsertionPos = -1;
    } else if (type & SC_MOD_BEFOREDELETE) {
        FBreaks.Deleted(position, length, type & SC_PERFORMED_UNDO);
    }
}

void TXMLMemo::SetText(const QString& text) {
    if (!FEditor) {
        FPlain->setPlainText(text);
        return;
    }
    const QByteArray utf8 = FBreaks.Show(text.toUtf8());
    SendEditor(SCI_SETSCROLLWIDTH, 1); // the scroll range starts over
    // A new text is no edit to undo: the editor would otherwise keep the old
    // and the new text in its undo history on every call.
    SendEditor(SCI_SETUNDOCOLLECTION, 0);
    FReplacing = true; // the old text's removal and the new one's arrival move no shown break
    SendEditor(SCI_SETTEXT, 0, reinterpret_cast<std::intptr_t>(utf8.constData()));
    FReplacing = false;
    SendEditor(SCI_EMPTYUNDOBUFFER);
    SendEditor(SCI_SETUNDOCOLLECTION, 1);
    SendEditor(SCI_COLOURISE, 0, -1);
}
