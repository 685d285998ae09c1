#include "core/HelpEvent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>

namespace Torvel {

namespace {

HelpEvent& StoredHelpEvent() {
    static HelpEvent event;
    return event;
}

// Catches F1 that no shortcut took and hands the context to the help event.
class CHelpKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::KeyPress;
        if ((!press && event->type() != QEvent::ShortcutOverride) || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        const int context = HelpContextOf(watched);
        const HelpEvent help = StoredHelpEvent();
        if (context <= 0 || !help)
            return false;
        if (!press) {
            // A window with a help context of its own keeps F1 from the
            // shortcuts of the window that owns it.
            event->accept();
            return true;
        }
        bool callHelp = true;
        return help(HELP_CONTEXT, context, callHelp);
    }
};

} // namespace

HelpEvent ApplicationHelpEvent() {
    return StoredHelpEvent();
}

void SetApplicationHelpEvent(HelpEvent event) {
    StoredHelpEvent() = std::move(event);
    static QPointer<CHelpKeyFilter> filter;
    if (!filter && QCoreApplication::instance()) {
        filter = new CHelpKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

int HelpContextOf(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const int context = o->property("helpContext").toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

} // namespace Torvel
