// Queued message boxes: any thread appends a record and posts an event to a
// receiver living on the GUI thread, which shows the box and drops the record.
#include "core/KelMessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <list>
#include <memory>
#include <mutex>

namespace {

struct SMessageRecord {
    QWidget* owner = nullptr; // kept, never used
    QString text;
    QString caption;
    unsigned flags = 0;
};

class ShowBoxEvent : public QEvent {
public:
    explicit ShowBoxEvent(SMessageRecord* r)
        : QEvent(static_cast<QEvent::Type>(WM_SHOW_MESSAGE_BOX)), record(r) {}
    SMessageRecord* record;
};

class CMessageBoxContainer : public QObject {
public:
    // The records still to show, in the order queued. Guarded: callers on
    // worker threads append while the GUI thread removes.
    std::mutex lock;
    std::list<std::unique_ptr<SMessageRecord>> pending;

    void customEvent(QEvent* e) override {
        if (e->type() != static_cast<QEvent::Type>(WM_SHOW_MESSAGE_BOX))
            return;
        SMessageRecord* r = static_cast<ShowBoxEvent*>(e)->record;
        QString text, caption;
        unsigned flags = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            if (!Find(r))
                return;
            text = r->text;
            caption = r->caption;
            flags = r->flags;
        }
        KelMessageBox(nullptr, text, caption, flags);
        std::lock_guard<std::mutex> g(lock);
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            if (it->get() == r) {
                pending.erase(std::next(it).base());
                break;
            }
    }

    bool Find(SMessageRecord* r) const {
        for (const auto& p : pending)
            if (p.get() == r)
                return true;
        return false;
    }
};

// Created on first use and moved to the application's thread; it lives to
// the end of the process, so the records left pending are freed with it.
CMessageBoxContainer* Container() {
    static std::mutex createLock;
    static CMessageBoxContainer* container = nullptr;
    std::lock_guard<std::mutex> g(createLock);
    QCoreApplication* app = QCoreApplication::instance();
    if (!container) {
        if (!app)
            return nullptr;
        static CMessageBoxContainer instance;
        container = &instance;
    }
    if (app && container->thread() != app->thread())
        container->moveToThread(app->thread());
    return container;
}

} // namespace

int MessageBoxAsync(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    CMessageBoxContainer* c = Container();
    if (!c)
        return 0;
    auto record = std::make_unique<SMessageRecord>();
    record->owner = owner;
    record->text = text;
    record->caption = caption;
    record->flags = flags;
    SMessageRecord* raw = record.get();
    {
        std::lock_guard<std::mutex> g(c->lock);
        c->pending.push_back(std::move(record));
    }
    QCoreApplication::postEvent(c, new ShowBoxEvent(raw));
    return 1;
}

int PendingMessageBoxCount() {
    CMessageBoxContainer* c = Container();
    if (!c)
        return 0;
    std::lock_guard<std::mutex> g(c->lock);
    return static_cast<int>(c->pending.size());
}
