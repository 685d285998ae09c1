// Any sequence of operations on a trace list: adds, deletes, widths,
// plain, Ctrl and Shift presses, double clicks, the back button, clearing
// and selecting all, and handing the list its own collection.
#include "traces/KelTraceList.h"

#include "core/PromptHook.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <cstdint>
#include <cstdlib>

namespace {

struct TraceOpsHarness {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    QApplication* app;
    TraceOpsHarness() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        TKelTraceList::SetDragRunner([](QDrag*) {});
        // The assertion report of an out-of-range delete answers "go on".
        Torvel::SetPromptHandler([](const Torvel::PromptRequest&) {
            Torvel::PromptReply r;
            r.result = Torvel::pbNo;
            return r;
        });
    }
};

void SendTraceMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace

// A list of tiles is slow to build: an input is a short run of operations,
// so a minute of fuzzing tries many different runs.
constexpr size_t kMaxOps = 64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TraceOpsHarness h;
    TKelTraceList list;
    list.resize(400, 300);
    for (size_t i = 0; i + 1 < size && i < 2 * kMaxOps; i += 2) {
        const int op = data[i] % 9, arg = data[i + 1];
        const int count = list.Items()->Count();
        TKelTraceItem* tile = count > 0 ? list.GetItem(unsigned(arg % count)) : nullptr;
        switch (op) {
        case 0:
            list.Add(QStringLiteral("T%1").arg(arg), QStringLiteral("S"));
            break;
        case 1:
            list.Delete(unsigned(arg % (count + 2)));
            break;
        case 2:
            list.resize(arg * 4, 300);
            break;
        case 3:
        case 4:
            if (tile) {
                const Qt::KeyboardModifiers mods = arg & 0x80   ? Qt::ShiftModifier
                                                   : arg & 0x40 ? Qt::ControlModifier
                                                                : Qt::NoModifier;
                SendTraceMouse(tile, QEvent::MouseButtonPress, QPoint(100, 10), mods);
                SendTraceMouse(tile, QEvent::MouseButtonRelease, QPoint(100, 10), mods);
            }
            break;
        case 5:
            if (tile)
                tile->TraceDblClick(arg & 1 ? static_cast<QObject*>(tile)
                                            : static_cast<QObject*>(tile->ValueLabel(arg % 7)));
            break;
        case 6:
            list.BackClick(nullptr);
            break;
        case 7:
            if (arg & 1)
                list.ClearSelection();
            else
                list.SelectAll();
            break;
        default:
            list.SetItems(list.Items());
            break;
        }
        if (list.GetSelCount() > list.Items()->Count())
            std::abort();
        for (int k = 0; k < list.Items()->Count(); ++k)
            if (list.GetItem(unsigned(k))->Index() != k)
                std::abort();
    }
    return 0;
}
