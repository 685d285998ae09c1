#pragma once
// TXMLMemo: a text box for XML documents with syntax colouring. When the
// editing-component plugin ("SciLexer.DLL", here libscilexer.so beside the
// executable) can be loaded, the box is that editor set up for its XML
// lexer with a fixed set of colours; without it the box is a plain text
// editor with the same text interface. The plugin is loaded by the first
// box created and then kept for every later one. Texts are UTF-8 in the
// editor and QString outside. A line of more than a few kilobytes, given or
// pasted, is shown broken into shorter ones (CLongLineBreaks); the text read
// back, copied, cut or dragged out is the text as given and edited.
#include "xmltext/LongLineBreaks.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class QPlainTextEdit;

class TXMLMemo : public QWidget {
    Q_OBJECT
public:
    // Editor messages and XML lexer styles by their published numbers.
    enum : unsigned {
        SCI_GETLENGTH = 2006,
        SCI_GETCURRENTPOS = 2008,
        SCI_REDO = 2011,
        SCI_SELECTALL = 2013,
        SCI_CANREDO = 2016,
        SCI_SETUNDOCOLLECTION = 2012,
        SCI_GETSTYLEAT = 2010,
        SCI_GETEOLMODE = 2030,
        SCI_SETCODEPAGE = 2037,
        SCI_GETREADONLY = 2140,
        SCI_POINTXFROMPOSITION = 2164,
        SCI_POINTYFROMPOSITION = 2165,
        SCI_CANPASTE = 2173,
        SCI_CANUNDO = 2174,
        SCI_UNDO = 2176,
        SCI_CUT = 2177,
        SCI_COPY = 2178,
        SCI_PASTE = 2179,
        SCI_CLEAR = 2180,
        SCI_EMPTYUNDOBUFFER = 2175,
        SCI_STYLECLEARALL = 2050,
        SCI_STYLESETFORE = 2051,
        SCI_STYLESETBACK = 2052,
        SCI_STYLESETBOLD = 2053,
        SCI_STYLESETSIZE = 2055,
        SCI_STYLESETFONT = 2056,
        SCI_GETSELECTIONSTART = 2143,
        SCI_GETSELECTIONEND = 2145,
        SCI_LINEFROMPOSITION = 2166,
        SCI_POSITIONFROMLINE = 2167,
        SCI_SETTEXT = 2181,
        SCI_GETTEXT = 2182,
        SCI_SETLAYOUTCACHE = 2272,
        SCI_TEXTHEIGHT = 2279,
        SCI_SETSCROLLWIDTH = 2274,
        SCI_GETSCROLLWIDTH = 2275,
        SCI_STYLEGETFORE = 2481,
        SCI_STYLEGETBACK = 2482,
        SCI_STYLEGETBOLD = 2483,
        SCI_GETPASTECONVERTENDINGS = 2468,
        SCI_SETSCROLLWIDTHTRACKING = 2516,
        SCI_GETSELECTIONS = 2570,
        SCI_GETSELECTIONNSTART = 2585,
        SCI_GETSELECTIONNEND = 2587,
        SCI_GETRANGEPOINTER = 2643,
        SCI_GETSELECTIONEMPTY = 2650,
        SCI_SETMODEVENTMASK = 2359,
        SCI_CHANGEINSERTION = 2672,
        SCI_GETMODEVENTMASK = 2378,
        SCI_SETLEXER = 4001,
        SCI_COLOURISE = 4003,
    };
    enum : int { SCLEX_XML = 5, SC_CP_UTF8 = 65001, SC_CACHE_PAGE = 2 };
    enum : int { SC_EOL_CRLF = 0, SC_EOL_CR = 1, SC_EOL_LF = 2 };
    enum : int {
        SC_MOD_INSERTTEXT = 0x1,
        SC_MOD_DELETETEXT = 0x2,
        SC_PERFORMED_USER = 0x10,
        SC_PERFORMED_UNDO = 0x20,
        SC_PERFORMED_REDO = 0x40,
        SC_MOD_BEFOREINSERT = 0x400,
        SC_MOD_BEFOREDELETE = 0x800,
        SC_MOD_INSERTCHECK = 0x100000,
    };
    enum : int {
        SCE_H_TAG = 1,
        SCE_H_ATTRIBUTE = 3,
        SCE_H_DOUBLESTRING = 6,
        SCE_H_SINGLESTRING = 7,
        SCE_H_COMMENT = 9,
    };

    explicit TXMLMemo(QWidget* parent = nullptr);
    ~TXMLMemo() override;

    // Passes one message to the editing component; 0 for a plain box.
    std::intptr_t SendEditor(unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    void SetAStyle(int style, std::uint32_t fore, std::uint32_t back, int size = 0,
                   const char* face = nullptr);
    virtual QString GetText();
    virtual void SetText(const QString& text);

    // Whether this box is the colouring editor (else a plain box).
    bool UsesEditor() const { return FEditor != nullptr; }
    QWidget* EditorWidget() const;

    // The library's name ("SciLexer.DLL" unless tests name another); a new
    // name drops the kept library handle so the next box loads it anew.
    static void SetLibraryName(const QString& name);
    static QString LibraryName();

    // The breaks shown in long lines (none while every line is short).
    const CLongLineBreaks& ShownBreaks() const { return FBreaks; }

    // The bottom-left of the caret, in the coordinates of the editor's
    // text area (the widget the right button's menu requests arrive at).
    QPoint CaretPoint();

protected:
    // The editor's keys that leave it: Tab and Shift+Tab, with or without
    // Ctrl, move the focus on and back. Its menu requests open the box's
    // own menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // The editor's change notice: the shown breaks follow the edit.
    void EditorModified(int position, int type, const char* text, int length, int, int, int, int, int, int);

private:
    void SetUpEditor();
    // The colouring editor's editing menu, in the program's language and
    // theme, at `global`.
    void ShowMenu(const QPoint& global);
    // The check of an insertion about to be made at `position`: a paste or
    // drop goes in with the line ends it has, and a long line in it with the
    // breaks shown in it.
    void CheckInsertion(std::ptrdiff_t position, std::ptrdiff_t length);
    // The text the editor takes out of the box (`length` bytes at `text`)
    // without the shown breaks in it, at `out`; its length, or -1 to take
    // the editor's text as it is.
    std::intptr_t Copied(const char* text, std::intptr_t length, bool rectangular, const char** out);
    static std::intptr_t CopyHook(void* memo, const char* text, std::intptr_t length, int rectangular,
                                  const char** out);
    // Whether `copied` is the shown text of `ranges` one after another;
    // FCopied gets it without the shown breaks then.
    bool CopiedFrom(const QByteArray& copied,
                    const std::vector<std::pair<std::intptr_t, std::intptr_t>>& ranges);

    QWidget* FEditor = nullptr;
    QPlainTextEdit* FPlain = nullptr;
    CLongLineBreaks FBreaks;
    // The breaks put into the insertion being checked, for its notice before the change.
    std::vector<std::ptrdiff_t> FInsertionBreaks;
    std::ptrdiff_t FInsertionPos = -1, FInsertionLength = 0;
    bool FReplacing = false;
    // The last text taken out, kept for the editor to read.
    QByteArray FCopied;
};
