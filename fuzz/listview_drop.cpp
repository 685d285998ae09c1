// Data of a drop on a list view, as another program may offer it: the view
// must name no source but itself, and a drop may only move existing rows.
#include "controls/KelListView.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>

namespace {

struct Harness {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    QApplication* app;
    TKelListView* view;
    Harness() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        view = new TKelListView;
        view->AddColumn("№", 40);
        view->AddColumn("Имя", 100);
        for (const char* row : {"a", "b", "c"})
            view->AddItem(row, {row});
        view->resize(200, 120);
        view->SetItemIndex(0);
        view->OnDragOver = [this](TKelListView*, QObject* source, const QPoint&, bool& accept) {
            if (source && source != view)
                std::abort();
            accept = source == view;
        };
        view->OnDragDrop = [this](TKelListView* target, QObject* source, const QPoint& pos) {
            if (source != view)
                std::abort();
            target->MoveRow(target->ItemIndex(), target->RowAt(pos));
        };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size < 1)
        return 0;
    QMimeData mime;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The first byte picks the format: the view's own one or a plain text.
    mime.setData(data[0] & 1 ? TKelListView::DragMimeType() : QStringLiteral("text/plain"), payload);
    const QPoint at(10, int(data[0]) % 120);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QObject* source = TKelListView::DragSource(&drop);
    if (source && source != h.view)
        std::abort();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(h.view->viewport(), &enter);
    QApplication::sendEvent(h.view->viewport(), &drop);
    if (h.view->ItemCount() != 3)
        std::abort();
    return 0;
}
