#pragma once
// The manager of one host window's parameter panels: owns the side control
// panel (created with the first panel, freed with the last) and the panels.
// The host may destroy its window first: the side panel and the containers
// are watched, not assumed.
#include "panels/KelControlPanel.h"
#include "params/Panels.h"

#include <QPointer>
#include <vector>

class CParamRow;

class CPanelsManager : public IPanelsManager {
public:
    explicit CPanelsManager(QWidget* parent);
    ~CPanelsManager() override;

    IParamPanel* AddPanel(const QString& name, const QString& caption) override;
    IParamItem* AddItem(IParamItem* item, const QString& panelName, const QString& rowName,
                        const QString& rowCaption, int group, int order) override;
    IParamPanel* GetPanel(unsigned index) override;
    unsigned GetPanelCount() override { return unsigned(m_panels.size()); }
    void RemovePanel(IParamPanel* panel) override;
    void FocusRow(const QString& panelName, const QString& rowName) override;
    void SetPanelCreateEvent(TContainerCreatedEvent event) override { m_onCreated = std::move(event); }
    void SetPanelDestroyEvent(TContainerDestroyedEvent event) override { m_onDestroyed = std::move(event); }
    void SetVisible(bool visible) override;
    void SetImageList(QObject* images) override;
    void SetItemIndex(int index) override;
    void SetFullWidth(int width) override;
    void SetCollapsedWidth(int width) override;
    void SetCollapsed(bool collapsed) override;

    CParamRow* FindOrAddRow(const QString& panelName, const QString& rowName, const QString& rowCaption,
                            int group, int order);
    void FreeControlPanel();
    TKelControlPanel* SidePanel() const { return m_sidePanel; }

private:
    void CreateControlPanel();

    QPointer<TKelControlPanel> m_sidePanel;
    std::vector<IParamPanel*> m_panels;
    QPointer<QWidget> m_parent;
    TContainerCreatedEvent m_onCreated;
    TContainerDestroyedEvent m_onDestroyed;
};
