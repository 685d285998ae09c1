/*
 * Shows a centred overlay on the main window's MainPanel when WM_RECONNECTING arrives, and takes
 * it down by timer. SendReconnecting finds the registered notifier through g_notifier and sends
 * the event to its window object, which passes it to NotifierWndProc. The panel and label are
 * built for each showing and deleted by HideOverlay, while the timer is kept and reused.
 */
#include "main/ReconnectNotifier.h"

#include "theme/KelShader.h"
#include "core/Translate.h"
#include "device/DeviceHost.h"
#include "theme/KelStyleManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kOverlayBorder = 7;

// The notifier's window: hands every event to the window procedure.
class CNotifierWindow : public QObject {
public:
    explicit CNotifierWindow(TNotifierFormContainer* owner) : FOwner(owner) {}
    bool event(QEvent* e) override {
        // Compared as int because the message number is not a named QEvent type; everything else
        // takes QObject's usual path.
        if (int(e->type()) != WM_RECONNECTING)
            return QObject::event(e);
        FOwner->NotifierWndProc(*e);
        return true;
    }

private:
    TNotifierFormContainer* FOwner;
};

TNotifierFormContainer* g_notifier = nullptr;

} // namespace

TNotifierFormContainer::TNotifierFormContainer() : FWindow(std::make_unique<CNotifierWindow>(this)) {
    g_notifier = this;
}

TNotifierFormContainer::~TNotifierFormContainer() {
    // An older notifier that ends after a newer one was made must not unregister the newer one.
    if (g_notifier == this)
        g_notifier = nullptr;
    // The timer is a child of this object and dies with it, hence the plain pointer is cleared
    // next. With the timer gone, no timeout can reach HideOverlay during the rest of the teardown.
    FWindow.reset(); // with the timer
    FTimer = nullptr;
    // The label goes before its parent panel. Both are QPointers, so if MainPanel has already
    // taken them along, these deletes act on null and do nothing.
    delete FLabel.data();
    delete FPanel.data();
}

QObject* TNotifierFormContainer::GetHandle() const {
    return FWindow.get();
}

void TNotifierFormContainer::NotifierWndProc(QEvent& message) {
    if (int(message.type()) != WM_RECONNECTING)
        return;
    const QString text = _("Восстановление подключения");
    const int n = int(text.size());
    // Null on the first message, after HideOverlay, or when MainPanel was destroyed. A message
    // that comes while the overlay stands reuses it. Theme colours are read on each build, so a
    // new overlay follows the current theme.
    if (!FPanel) {
        auto* main = qobject_cast<QWidget*>(CDeviceHost::MainWindow());
        FMainPanel = main ? FindControlByName(main, QStringLiteral("MainPanel")) : nullptr;
        // Without a main window or a MainPanel in it, the message is dropped before any timer
        // starts.
        if (!FMainPanel)
            return;
        SThemeColorSet colors;
        GetThemeColorSet(colors);
        const auto fields = colors.Fields();
        FPanel = new TKelShader(FMainPanel);
        FPanel->setObjectName(QStringLiteral("ReconnectOverlay"));
        FPanel->SetMainColor(TColor(fields[24]));
        FPanel->SetBorderColor(TColor(fields[12]));
        FPanel->SetDrawBorder(true);
        auto* layout = new QVBoxLayout(FPanel);
        layout->setContentsMargins(kOverlayBorder, kOverlayBorder, kOverlayBorder, kOverlayBorder);
        FLabel = new QLabel(FPanel);
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(FLabel->font().pointSize() + 5);
        FLabel->setFont(font);
        FLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(FLabel);
    }
    if (!FTimer) {
        FTimer = new QTimer(FWindow.get());
        FTimer->setSingleShot(false);
        QObject::connect(FTimer, &QTimer::timeout, FWindow.get(), [this] { HideOverlay(FTimer); });
    }
    FLabel->setText(text);
    // The size must follow the new text before the move, which centres the panel by its width and
    // height.
    FPanel->adjustSize();
    FPanel->move(FMainPanel->width() / 2 - FPanel->width() / 2,
                 FMainPanel->height() / 2 - FPanel->height() / 2);
    FPanel->raise();
    FPanel->show();
    // The time grows with the length of the translated text: 26 characters give 50 * 26 + 1000 =
    // 2300 ms. Starting a running timer begins the wait anew, so a repeated message prolongs the
    // overlay.
    FTimer->setInterval(std::max(800, 50 * n + 1000));
    FTimer->start();
}

void TNotifierFormContainer::HideOverlay(QObject*) {
    // The timer repeats, so it has to be stopped here.
    if (FTimer)
        FTimer->stop();
    if (FPanel) {
        delete FLabel.data();
        delete FPanel.data();
    }
}

TNotifierFormContainer* ReconnectNotifier() {
    return g_notifier;
}

void SendReconnecting() {
    if (!g_notifier)
        return;
    QEvent message(static_cast<QEvent::Type>(WM_RECONNECTING));
    // sendEvent returns only after the event is handled, so the message can live on the stack.
    QCoreApplication::sendEvent(g_notifier->GetHandle(), &message);
}

// Not QObject::findChild: that one looks at all of a parent's children
// before it goes below any of them, so with a name given twice it finds the
// shallower widget, where the first one in depth-first order is the one
// asked for (a child's own descendants come before the child's later
// siblings).
QWidget* FindControlByName(QWidget* parent, const QString& name) {
    if (!parent)
        return nullptr;
    // An object that is no widget is skipped with all below it. The parent's own name is never
    // compared.
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        if (w->objectName() == name)
            return w;
        if (QWidget* found = FindControlByName(w, name))
            return found;
    }
    return nullptr;
}
