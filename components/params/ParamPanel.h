#pragma once
// One parameter panel (a container of the side control panel) with its
// rows, and a row with its items.
#include "controls/KelGroupBox.h"
#include "panels/KelControlContainer.h"
#include "params/Panels.h"

#include <QPointer>
#include <vector>

class CParamPanel;

class CParamRow : public IParamRow {
public:
    CParamRow(CParamPanel* panel, TKelGroupBox* groupBox, const QString& name, const QString& caption);
    ~CParamRow() override;

    void AddItem(IParamItem* item, int order) override;
    QString GetCaption() override { return m_caption; }
    QString GetName() override { return m_name; }

    // A null text is ignored; the controls keep their captions.
    void SetCaption(const QString& caption);
    void SetOrder(int order) { m_order = order; }
    int Order() const { return m_order; }
    QWidget* GetControlArea();
    void FocusLastItem();
    TKelGroupBox* GroupBox() const { return m_groupBox; }
    int GetItemCount() const { return int(m_items.size()); }
    IParamItem* GetItem(int index) const;

private:
    CParamPanel* m_panel;
    QPointer<TKelGroupBox> m_groupBox;
    std::vector<IParamItem*> m_items;
    std::vector<int> m_itemOrders;
    QString m_caption;
    QString m_name;
    int m_order = 0;
};

class CParamPanel : public IParamPanel {
public:
    CParamPanel(const QString& name, const QString& caption);
    ~CParamPanel() override;

    IParamRow* AddRow(const QString& caption, const QString& name, int group, int order) override;
    QString GetCaption() override { return m_caption; }
    QString GetName() override { return m_name; }
    bool GetVisible() override;
    void SetVisible(bool visible) override;
    void SetCreateEvent(TContainerCreatedEvent event) override { m_onCreated = std::move(event); }
    void SetDestroyEvent(TContainerDestroyedEvent event) override { m_onDestroyed = std::move(event); }
    void SetImageIndex(int index) override;

    // Takes a container of the side panel `control` (once).
    void Attach(QWidget* control);
    // An empty text keeps the caption; the container shows the stored one.
    void SetCaption(const QString& caption);
    int GetRowCount() const { return int(m_rows.size()); }
    IParamRow* GetRow(int index) const;
    TKelControlContainer* GetContainer() const { return m_container; }
    QWidget* GetControlArea() const;

private:
    QPointer<TKelControlContainer> m_container;
    std::vector<IParamRow*> m_rows;
    std::vector<int> m_rowOrders;
    std::vector<std::pair<QPointer<TKelGroupBox>, int>> m_groups;
    QString m_caption;
    QString m_name;
    TContainerCreatedEvent m_onCreated;
    TContainerDestroyedEvent m_onDestroyed;
};
