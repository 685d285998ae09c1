// Any bytes, read as UTF-8, through the XML text control: the colouring
// editor takes the text, colours it and gives back exactly that text (up to
// the first U+0000, where the editor's text ends).
#include "xmltext/XMLMemo.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>

namespace {

struct XmlMemoHarness {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    QApplication* app;
    TXMLMemo* memo;
    XmlMemoHarness() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        memo = new TXMLMemo;
        memo->resize(300, 200);
        if (!memo->UsesEditor())
            std::abort(); // libscilexer.so belongs beside this program
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static XmlMemoHarness h;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    h.memo->SetText(text);
    const QString back = h.memo->GetText();
    const qsizetype nul = text.indexOf(QChar(0));
    if (back != (nul < 0 ? text : text.left(nul)))
        std::abort();
    h.memo->SetText(QString());
    if (!h.memo->GetText().isEmpty())
        std::abort();
    return 0;
}
