#pragma once
// Keeps a control in step with an action: on assignment the control takes
// the action's caption and hint; later changes of the action reach the
// control's caption and hint only while they still equal the action's,
// its checked state only while it equalled the action's, its visible state
// when the action's changes (a control its owner hid for want of room stays
// hidden while the action is only enabled or disabled), and its enabled
// state always.
#include <QAction>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

class TKelActionLink {
public:
    struct Client {
        QWidget* widget = nullptr;
        std::function<QString()> caption;
        std::function<void(const QString&)> setCaption;
        std::function<bool()> checked;
        std::function<void(bool)> setChecked;
        std::function<void(bool)> setEnabled;
    };

    explicit TKelActionLink(Client client) : m_client(std::move(client)) {}
    ~TKelActionLink();
    TKelActionLink(const TKelActionLink&) = delete;
    TKelActionLink& operator=(const TKelActionLink&) = delete;

    void Assign(QAction* action);
    QAction* Action() const { return m_action; }

private:
    void Changed();

    Client m_client;
    QPointer<QAction> m_action;
    QMetaObject::Connection m_connection;
    QString m_text, m_hint;
    bool m_checked = false;
    bool m_visible = true;
};
