// The XML text control with a 5 MB document on one line. Goal: a keystroke
// (the key typed and the editor repainted, CPU time) under 20 ms:
// - given by SetText, with the caret in the middle of the document: the
//   editor's library once spent on every key time in proportion to the
//   caret's distance from the start;
// - as the operator puts it in, pasted through the clipboard with Ctrl+A,
//   Ctrl+V, with the caret at the document's end and at its start: the
//   pasted line was once shown as one line of megabytes, laid out anew at
//   every key (0.2 to 0.4 s).
#include "WidgetBenchMain.h"
#include "xmltext/XMLMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

namespace {

QString OneLineDocument(qsizetype bytes) {
    QString doc = QStringLiteral("<?xml version=\"1.0\"?><profiles>");
    for (int i = 0; doc.size() < bytes; ++i)
        doc +=
            QStringLiteral("<profile name=\"Профиль %1\" freq='%2' power=\"-10\"><!-- заметка --></profile>")
                .arg(i)
                .arg(2450000000LL + i * 1000LL);
    return doc + QStringLiteral("</profiles>");
}

void Key(QWidget* editor, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(editor, &release);
}

// A shown box of the operator's window size; null without the plugin.
TXMLMemo* ShownMemo(benchmark::State& state, QWidget& form) {
    auto* memo = new TXMLMemo(&form);
    memo->setGeometry(0, 0, 800, 600);
    form.resize(800, 600);
    form.show();
    if (memo->UsesEditor())
        return memo;
    state.SkipWithError("libscilexer.so not found beside the benchmark");
    return nullptr;
}

// A letter typed and taken back by Backspace, each followed by the editor's
// repaint; reports an error when the keys did not reach the document.
void TypeAndTakeBack(benchmark::State& state, TXMLMemo* memo, const QString& doc) {
    QWidget* editor = memo->EditorWidget();
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            Key(editor, Qt::Key_Backspace, QString());
        else
            Key(editor, Qt::Key_A, QStringLiteral("a"));
        typed = !typed;
        editor->repaint();
        QApplication::processEvents();
    }
    if (memo->GetText().size() != doc.size() + (typed ? 1 : 0))
        state.SkipWithError("the keys did not reach the document");
}

// Given by SetText, typed into in the middle.
void BM_XmlKeystrokeOneLine5MB(benchmark::State& state) {
    QWidget form;
    TXMLMemo* memo = ShownMemo(state, form);
    if (!memo)
        return;
    const QString doc = OneLineDocument(5 * 1000 * 1000);
    memo->SetText(doc);
    QWidget* editor = memo->EditorWidget();
    editor->setFocus();
    QApplication::processEvents();
    constexpr unsigned kSciGotoPos = 2025;
    memo->SendEditor(kSciGotoPos, std::uintptr_t(doc.toUtf8().size() / 2));
    editor->repaint();
    QApplication::processEvents();
    TypeAndTakeBack(state, memo, doc);
}

// Pasted over a short document (Ctrl+A, Ctrl+V), then typed into at its end
// (argument 0, where the paste leaves the caret, End pressed) or at its
// start (1, Ctrl+Home).
void BM_XmlKeystrokePasted5MB(benchmark::State& state) {
    QWidget form;
    TXMLMemo* memo = ShownMemo(state, form);
    if (!memo)
        return;
    memo->SetText(QStringLiteral("<profiles/>"));
    const QString doc = OneLineDocument(5 * 1000 * 1000);
    QGuiApplication::clipboard()->setText(doc);
    QWidget* editor = memo->EditorWidget();
    editor->setFocus();
    QApplication::processEvents();
    Key(editor, Qt::Key_A, QString(), Qt::ControlModifier);
    Key(editor, Qt::Key_V, QString(), Qt::ControlModifier);
    if (memo->GetText() != doc) {
        state.SkipWithError("the paste did not reach the document");
        return;
    }
    if (state.range(0) == 0)
        Key(editor, Qt::Key_End, QString());
    else
        Key(editor, Qt::Key_Home, QString(), Qt::ControlModifier);
    editor->repaint();
    QApplication::processEvents();
    TypeAndTakeBack(state, memo, doc);
}

} // namespace

BENCHMARK(BM_XmlKeystrokeOneLine5MB)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_XmlKeystrokePasted5MB)
    ->ArgName("atStart")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

P9K_WIDGET_BENCHMARK_MAIN()
