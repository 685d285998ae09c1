// The XML text control with a 5 MB document on one line. Goal: a keystroke
// (the key typed and the editor repainted, CPU time) under 20 ms, with the
// caret in the middle of the document: the editor's library once spent on
// every key time in proportion to the caret's distance from the start.
#include "WidgetBenchMain.h"
#include "xmltext/XMLMemo.h"

#include <QApplication>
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

void Key(QWidget* editor, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

// A letter typed into the middle of the document and taken back by
// Backspace, each followed by the editor's repaint.
void BM_XmlKeystrokeOneLine5MB(benchmark::State& state) {
    QWidget form;
    auto* memo = new TXMLMemo(&form);
    memo->setGeometry(0, 0, 800, 600);
    form.resize(800, 600);
    form.show();
    if (!memo->UsesEditor()) {
        state.SkipWithError("libscilexer.so not found beside the benchmark");
        return;
    }
    const QString doc = OneLineDocument(5 * 1000 * 1000);
    memo->SetText(doc);
    QWidget* editor = memo->EditorWidget();
    editor->setFocus();
    QApplication::processEvents();
    constexpr unsigned kSciGotoPos = 2025;
    memo->SendEditor(kSciGotoPos, std::uintptr_t(doc.toUtf8().size() / 2));
    editor->repaint();
    QApplication::processEvents();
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

} // namespace

BENCHMARK(BM_XmlKeystrokeOneLine5MB)->Unit(benchmark::kMillisecond)->Iterations(40);

P9K_WIDGET_BENCHMARK_MAIN()
