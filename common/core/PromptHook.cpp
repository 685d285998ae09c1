#include "core/PromptHook.h"

#include "core/FileDialogLook.h"
#include "core/MessageBoxLook.h"
#include "core/Translate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegion>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <mutex>

namespace Torvel {
namespace {

std::mutex g_handlerLock;
PromptHandler g_handler;

bool HasDisplay() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QGuiApplication::platformName() != QLatin1String("offscreen");
}

// The answer of an unattended run: the default button of a box, a cancel
// otherwise. Retrying is a person's choice: a box whose default is Retry is
// answered with its way out (Cancel, else Abort), so a question that comes
// back after a retry is not asked for ever with nobody there to answer it.
PromptReply Unattended(const PromptRequest& r) {
    std::fprintf(stderr, "[prompt] %s: %s\n", r.caption.toUtf8().constData(), r.text.toUtf8().constData());
    PromptReply reply;
    reply.result = r.kind == PromptKind::Message ? r.defaultButton : 0;
    if (reply.result == pbRetry)
        reply.result = r.ButtonCaption(pbCancel).isEmpty() ? pbAbort : pbCancel;
    return reply;
}

// Position (from 1) of the chosen filter among the ";;"-separated filters.
int FilterIndexOf(const QString& filters, const QString& chosen) {
    const QStringList all = filters.split(QStringLiteral(";;"));
    const auto index = all.indexOf(chosen);
    return index < 0 ? 0 : int(index) + 1;
}

// A closed box leaves its picture on the windows under it until they
// repaint, which work done next on this thread (a slow reconnect) would put
// off: they repaint at once.
void RepaintBehind(QWidget* closed) {
    const QRect area = closed->frameGeometry();
    closed->hide();
    // The box must be gone from the screen before the windows are drawn
    // over its place, and their pictures on it before this thread goes on.
    QGuiApplication::sync();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != closed && w->isVisible() && w->frameGeometry().intersects(area)) {
            w->repaint();
            // The repaint's own flush may leave the box's picture on the
            // screen while the server still tells the window about the box
            // going; the place is put on the screen from the window's
            // backing store once more, after the box has gone there.
            QBackingStore* store = w->backingStore();
            if (store && w->windowHandle())
                store->flush(QRegion(QRect(w->mapFromGlobal(area.topLeft()), area.size())),
                             w->windowHandle());
        }
    QGuiApplication::sync();
}

// Gives the keyboard back to the control that had it when a dialog opened.
// The window system may leave no window active once a dialog goes (the
// window behind it is no parent of the dialog's to the window manager, or
// there is none), and the operator's next key would then be lost. A dialog
// that activated another window of its own choosing keeps that.
class CFocusReturn {
public:
    CFocusReturn() : m_control(QApplication::focusWidget()) {}
    ~CFocusReturn() {
        if (!m_control || !m_control->isVisible() || !m_control->isEnabled())
            return;
        QWidget* window = m_control->window();
        QWidget* active = QApplication::activeWindow();
        if (active && active != window)
            return;
        if (!active)
            window->activateWindow();
        if (QApplication::focusWidget() != m_control)
            m_control->setFocus(Qt::ActiveWindowFocusReason);
    }
    CFocusReturn(const CFocusReturn&) = delete;
    CFocusReturn& operator=(const CFocusReturn&) = delete;

private:
    QPointer<QWidget> m_control;
};

// The boxes a file dialog puts up itself (a file that is not there, one to
// be replaced) take the program's look, and once one goes the dialog has the
// keyboard again: with no window manager to hand it back, the window system
// gave it to no window and the dialog ignored every key until clicked.
class CFileDialogBoxes : public QObject {
public:
    explicit CFileDialogBoxes(QFileDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_dialog && e->type() == QEvent::ChildPolished) {
            auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(e)->child());
            if (box && !box->property(kSeen).toBool()) {
                box->setProperty(kSeen, true);
                ApplyBoxLook(box);
                box->installEventFilter(this);
            }
        } else if (e->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
            m_control = m_dialog->focusWidget();
        } else if (e->type() == QEvent::Hide && qobject_cast<QMessageBox*>(watched)) {
            if (m_dialog->isVisible()) {
                m_dialog->activateWindow();
                if (m_control && m_control->isVisible() && m_control->isEnabled())
                    m_control->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static constexpr const char* kSeen = "fileDialogBoxSeen";
    QFileDialog* m_dialog;
    QPointer<QWidget> m_control;
};

PromptReply ShowMessage(const PromptRequest& r) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
    box->exec();
    RepaintBehind(box.get());
    PromptReply reply;
    if (QAbstractButton* clicked = box->clickedButton())
        reply.result = clicked->property("promptButton").toInt();
    else // closed by the window button or Escape: the way out the box offers
        reply.result = r.buttons.size() == 1 ? r.buttons.front().first : pbCancel;
    return reply;
}

} // namespace

QString PromptRequest::ButtonCaption(int id) const {
    for (const auto& [bid, caption] : buttons)
        if (bid == id)
            return caption;
    return QString();
}

PromptHandler SetPromptHandler(PromptHandler handler) {
    std::lock_guard<std::mutex> g(g_handlerLock);
    PromptHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

PromptReply Prompt(const PromptRequest& request) {
    PromptHandler h;
    {
        std::lock_guard<std::mutex> g(g_handlerLock);
        h = g_handler;
    }
    return h ? h(request) : DefaultPromptHandler(request);
}

PromptReply DefaultPromptHandler(const PromptRequest& r) {
    if (!HasDisplay())
        return Unattended(r);
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() != app->thread()) {
        // Dialogs live on the GUI thread; the asking thread waits for the answer.
        PromptReply reply;
        QMetaObject::invokeMethod(
            app, [&] { reply = DefaultPromptHandler(r); }, Qt::BlockingQueuedConnection);
        return reply;
    }
    const CFocusReturn focusReturn;
    PromptReply reply;
    switch (r.kind) {
    case PromptKind::Message:
        return ShowMessage(r);
    case PromptKind::OpenFile:
    case PromptKind::OpenFiles:
    case PromptKind::SaveFile: {
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(r);
        if (dialog->exec() == QDialog::Accepted) {
            reply.files = dialog->selectedFiles();
            if (r.kind != PromptKind::OpenFiles && reply.files.size() > 1)
                reply.files = reply.files.mid(0, 1);
            reply.filterIndex = FilterIndexOf(r.filter, dialog->selectedNameFilter());
        }
        break;
    }
    case PromptKind::Folder: {
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(r);
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            reply.files << dialog->selectedFiles().first();
        break;
    }
    case PromptKind::Color: {
        QColor c = QColorDialog::getColor(r.color, r.parent, r.caption);
        if (c.isValid()) {
            reply.color = c;
            reply.result = 1;
        }
        return reply;
    }
    case PromptKind::Dialog: {
        // A dialog may delete itself on closing.
        const QPointer<QDialog> dialog = r.dialog;
        reply.result = dialog ? dialog->exec() : 0;
        if (dialog)
            RepaintBehind(dialog);
        return reply;
    }
    }
    reply.result = reply.files.isEmpty() ? 0 : 1;
    return reply;
}

std::unique_ptr<QFileDialog> MakeFileDialog(const PromptRequest& r) {
    const bool folder = r.kind == PromptKind::Folder;
    auto dialog =
        std::make_unique<QFileDialog>(r.parent, r.caption, r.directory, folder ? QString() : r.filter);
    if (folder) {
        // The program's own dialog, not Qt's ready-made one: it shows the
        // dates in the program's language and its places whole.
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else if (r.kind == PromptKind::SaveFile) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!r.defaultSuffixes.isEmpty()) {
            const auto suffixOf = [filters = r.filter, suffixes = r.defaultSuffixes](const QString& chosen) {
                const int index = FilterIndexOf(filters, chosen) - 1;
                return suffixes.value(index >= 0 && index < suffixes.size() ? index : 0);
            };
            dialog->setDefaultSuffix(suffixOf(dialog->selectedNameFilter()));
            QFileDialog* d = dialog.get();
            QObject::connect(d, &QFileDialog::filterSelected, d,
                             [d, suffixOf](const QString& chosen) { d->setDefaultSuffix(suffixOf(chosen)); });
        }
    } else {
        dialog->setFileMode(r.kind == PromptKind::OpenFiles ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    }
    FitFileDialogLook(*dialog, LanguageLocale());
    // The program's theme, as its own windows and message boxes have it.
    ApplyWindowLook(dialog.get());
    new CFileDialogBoxes(dialog.get());
    // The filter box is as wide as the longest filter, which the dialog then
    // makes room for: a filter that lists several patterns is read whole.
    auto* types = folder ? nullptr : dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        types->setMinimumWidth(types->sizeHint().width());
    }
    return dialog;
}

} // namespace Torvel
