/*
 * Filters the key events of the whole application in three phases. While the dialog runs, its key
 * presses are noted; after finished, key events outside it are swallowed until a queued call marks
 * the queue as drained; from then on only releases of noted keys are. The guard deletes itself
 * when no noted key is left to wait for, or when the dialog is destroyed.
 */
#include "gui/DialogKeyFence.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace Torvel {

namespace {

class CDialogKeyFence : public QObject {
public:
    explicit CDialogKeyFence(QDialog* dialog) : QObject(qApp), Dialog(dialog) {
        qApp->installEventFilter(this);
        connect(dialog, &QDialog::finished, this, &CDialogKeyFence::Closed);
        // Without the dialog there is nothing left to guard.
        connect(dialog, &QObject::destroyed, this, [this] {
            Gone = true;
            qApp->removeEventFilter(this);
            deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Gone covers the time between the dialog's destruction and the deferred deletion of this
        // object.
        if (Gone ||
            (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (!Closing) {
            if (type == QEvent::KeyPress && InDialog(watched))
                Held.insert(key);
            return false;
        }
        if (InDialog(watched))
            return false;
        if (!QueueDrained) {
            Held.remove(key);
            return Swallow(event);
        }
        // After the queued keys: only the releases of keys still held down.
        if (type == QEvent::KeyPress) {
            // A fresh press outside belongs to the window there, so its release must get through
            // as well.
            Held.remove(key);
            return false;
        }
        if (type == QEvent::KeyRelease && Held.remove(key)) {
            if (Held.isEmpty())
                deleteLater();
            return true;
        }
        return false;
    }

private:
    void Closed() {
        // A repeated finished signal must not post the drain call twice.
        if (Closing)
            return;
        Closing = true;
        // Posted now, so it runs after every event already queued.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QueueDrained = true;
                if (Held.isEmpty())
                    deleteLater();
            },
            Qt::QueuedConnection);
    }
    // Objects that are not widgets count as outside, and so does everything once the QPointer has
    // cleared itself. isAncestorOf looks only within one window, so a child that is a window of
    // its own is outside too.
    bool InDialog(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        return Dialog && widget && (widget == Dialog || Dialog->isAncestorOf(widget));
    }
    static bool Swallow(QEvent* event) {
        // An accepted override keeps the key from firing a shortcut.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }

    QPointer<QDialog> Dialog;
    QSet<int> Held;
    bool Closing = false;
    bool QueueDrained = false;
    bool Gone = false;
};

} // namespace

// The application owns the guard, so the caller keeps no pointer. A null dialog, or no
// application, leaves the keys unguarded.
void FenceDialogKeys(QDialog* dialog) {
    if (dialog && qApp)
        new CDialogKeyFence(dialog);
}

} // namespace Torvel
