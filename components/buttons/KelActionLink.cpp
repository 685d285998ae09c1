#include "buttons/KelActionLink.h"

#include <QAction>
#include <QWidget>

TKelActionLink::~TKelActionLink() {
    QObject::disconnect(m_connection);
}

void TKelActionLink::Assign(QAction* action) {
    QObject::disconnect(m_connection);
    m_action = action;
    if (!action)
        return;
    m_client.setCaption(action->text());
    m_client.widget->setToolTip(action->toolTip());
    m_text = action->text();
    m_hint = action->toolTip();
    m_checked = action->isChecked();
    m_visible = action->isVisible();
    m_connection = QObject::connect(action, &QAction::changed, m_client.widget, [this] { Changed(); });
}

void TKelActionLink::Changed() {
    if (!m_action)
        return;
    QWidget* w = m_client.widget;
    if (m_action->text() != m_text && m_client.caption() == m_text)
        m_client.setCaption(m_action->text());
    if (m_action->toolTip() != m_hint && w->toolTip() == m_hint)
        w->setToolTip(m_action->toolTip());
    if (m_action->isChecked() != m_checked && m_client.checked() == m_checked)
        m_client.setChecked(m_action->isChecked());
    m_client.setEnabled(m_action->isEnabled());
    if (m_action->isVisible() != m_visible)
        w->setVisible(m_action->isVisible());
    m_text = m_action->text();
    m_hint = m_action->toolTip();
    m_checked = m_action->isChecked();
    m_visible = m_action->isVisible();
}
