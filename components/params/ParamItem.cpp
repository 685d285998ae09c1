/*
 * Holds what the parameter items share: the watched control, its name, hint and caption, and the
 * two closures to the host. A subclass passes its widget to SetControl, and its event handlers
 * call Change or Validate, the single places where blocking is tested. The widget may be destroyed
 * before the item, so the methods that use it check it first.
 */
#include "params/ParamItem.h"

#include "controls/KelComponentBase.h"
#include "panels/KelControlContainer.h"
#include "text/TextFunctions.h"

CBaseItem::CBaseItem(const QString& name) : m_name(name) {}

CBaseItem::~CBaseItem() {
    if (m_control && !m_control->parentWidget())
        delete m_control.data();
}

void CBaseItem::SetControl(QWidget* control) {
    m_control = control;
    if (control)
        control->setObjectName(m_name);
}

void CBaseItem::SetParent(QWidget* parent) {
    if (!m_control)
        return;
    // Qt hides a widget when its parent changes, so its own visibility is read beforehand and
    // restored afterwards. With a null parent it stays hidden, since showing it would open a
    // window.
    const bool visible = OwnVisible(m_control);
    m_control->setParent(parent);
    if (parent)
        m_control->setVisible(visible);
    m_control->setToolTip(m_hint);
}

bool CBaseItem::GetEnabled() {
    if (auto* base = qobject_cast<TKelComponentBase*>(m_control))
        return base->GetEnabled();
    return m_control && m_control->isEnabled();
}

bool CBaseItem::GetVisible() {
    return m_control && OwnVisible(m_control);
}

void CBaseItem::SetEnabled(bool enabled) {
    // GetEnabled and SetEnabled must take the same route: a TKelComponentBase answers for its own
    // enabled state, other widgets use Qt's.
    if (auto* base = qobject_cast<TKelComponentBase*>(m_control))
        base->SetEnabled(enabled);
    else if (m_control)
        m_control->setEnabled(enabled);
}

void CBaseItem::SetVisible(bool visible) {
    if (!m_control)
        return;
    if (m_control->parentWidget() || !visible) {
        m_control->setVisible(visible);
        return;
    }
    // A parentless control shown would become a window of its own: it is
    // only no longer hidden on purpose, and shows once it is placed.
    m_control->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

void CBaseItem::SetHint(const QString& hint) {
    if (!m_control)
        return;
    m_hint = hint;
    m_control->setToolTip(hint);
}

void CBaseItem::SetCaption(const QString& caption) {
    auto* base = qobject_cast<TKelComponentBase*>(m_control);
    if (!base)
        return;
    m_caption = caption;
    base->SetCaption(caption);
}

void CBaseItem::Change() {
    // A control that raises its callback during SetValue ends up here, and m_blocked stops it
    // before the host hears of its own write.
    if (m_onChange && !m_blocked)
        m_onChange(this);
}

void CBaseItem::Validate() {
    if (m_onValidate && !m_blocked)
        m_onValidate(this);
}

QStringList SplitItemLines(const QString& text) {
    // For example, "1\r\n 2" gives "1" and "2". Empty pieces are kept, so a trailing line feed
    // adds an empty last piece.
    QStringList pieces = text.split(QLatin1Char('\n'));
    for (QString& p : pieces)
        p = TrimBlanks(p).toString();
    return pieces;
}
