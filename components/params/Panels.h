#pragma once
// Parameter panels built from code: a host asks CreatePanelsManager for a
// manager and adds items to named rows of named panels; the manager builds
// one side control panel docked at the right of the host's window, one
// container per panel and, per group number, a group box. Names are
// compared exactly. A null QString() is "no text" where it means something
// (a caption that leaves a found panel or row as it is); "" is empty.
#include "params/ParamItem.h"

#include <functional>

class QObject;
class TKelControlContainer;

class IParamPanel;
class IParamRow;

// Called with a new container (and always an empty text).
using TContainerCreatedEvent = std::function<void(TKelControlContainer* container, const QString& text)>;
// Called with the container of a panel being deleted; the container stays
// in the side panel unless the handler removes it.
using TContainerDestroyedEvent = std::function<void(TKelControlContainer* container)>;

class IPanelsManager {
public:
    virtual ~IPanelsManager() = default;
    virtual IParamPanel* AddPanel(const QString& name, const QString& caption) = 0;
    virtual IParamItem* AddItem(IParamItem* item, const QString& panelName, const QString& rowName,
                                const QString& rowCaption, int group, int order) = 0;
    virtual IParamPanel* GetPanel(unsigned index) = 0;
    virtual unsigned GetPanelCount() = 0;
    virtual void RemovePanel(IParamPanel* panel) = 0;
    virtual void FocusRow(const QString& panelName, const QString& rowName) = 0;
    virtual void SetPanelCreateEvent(TContainerCreatedEvent event) = 0;
    virtual void SetPanelDestroyEvent(TContainerDestroyedEvent event) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetImageList(QObject* images) = 0;
    virtual void SetItemIndex(int index) = 0;
    virtual void SetFullWidth(int width) = 0;
    virtual void SetCollapsedWidth(int width) = 0;
    virtual void SetCollapsed(bool collapsed) = 0;
};

class IParamPanel {
public:
    virtual IParamRow* AddRow(const QString& caption, const QString& name, int group, int order) = 0;
    virtual QString GetCaption() = 0;
    virtual QString GetName() = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetCreateEvent(TContainerCreatedEvent event) = 0;
    virtual void SetDestroyEvent(TContainerDestroyedEvent event) = 0;
    virtual void SetImageIndex(int index) = 0;
    virtual ~IParamPanel() = default;
};

class IParamRow {
public:
    virtual void AddItem(IParamItem* item, int order) = 0;
    virtual QString GetCaption() = 0;
    virtual QString GetName() = 0;
    virtual ~IParamRow() = default;
};

// A new manager of the side panel of `parent`; nothing shows yet.
IPanelsManager* CreatePanelsManager(QWidget* parent);
// Deletes the manager with its panels, rows and items; null is ignored.
void DestroyPanelsManager(IPanelsManager* manager);
