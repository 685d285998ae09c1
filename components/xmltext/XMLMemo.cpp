#include "xmltext/XMLMemo.h"

#include "core/LibraryLoad.h"
#include "xmltext/SciLexerPlugin.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <dlfcn.h>
#include <vector>

namespace {

struct SciLexerModule {
    QString name = QStringLiteral("SciLexer.DLL");
    void* handle = nullptr;
    TSciLexerCreate create = nullptr;
    TSciLexerSend send = nullptr;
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
}

} // namespace

void TXMLMemo::SetLibraryName(const QString& name) {
    SciLexerModule& m = XmlMemoModule();
    m.name = name;
    // The old library stays loaded (its editors may still live).
    m.handle = nullptr;
    m.create = nullptr;
    m.send = nullptr;
}

QString TXMLMemo::LibraryName() {
    return XmlMemoModule().name;
}

TXMLMemo::TXMLMemo(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LoadSciLexer();
    SciLexerModule& m = XmlMemoModule();
    if (m.create)
        FEditor = static_cast<QWidget*>(m.create(this));
    if (FEditor) {
        layout->addWidget(FEditor);
        SetUpEditor();
        // By the signal's name: the package does not link the editor's library.
        connect(FEditor, SIGNAL(SCN_MODIFIED(int, int, const char*, int, int, int, int, int, int, int)), this,
                SLOT(EditorModified(int, int, const char*, int, int, int, int, int, int, int)));
    } else {
        // No colouring component: a plain box with the same interface.
        FPlain = new QPlainTextEdit(this);
        FPlain->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(FPlain);
    }
    setFocusProxy(EditorWidget());
}

TXMLMemo::~TXMLMemo() = default;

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
    int events = SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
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

void TXMLMemo::EditorModified(int position, int type, const char* text, int length, int, int, int, int, int,
                              int) {
    if (FReplacing)
        return;
    const bool undo = type & SC_PERFORMED_UNDO;
    if (type & SC_MOD_BEFOREINSERT)
        FBreaks.Inserted(position, length, text, undo);
    else if (type & SC_MOD_BEFOREDELETE)
        FBreaks.Deleted(position, length, undo);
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
