#pragma once
// Parameter items: one instrument parameter of a host program, wrapping one
// value control of this package. The host learns through the item's
// closures what the operator changed or accepted; values the host writes
// through SetValue never come back as notifications. Every value crosses
// the interface as a double.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class IParamItem;

// An item closure: called with the item that reports.
using TParamItemEvent = std::function<void(IParamItem* item)>;

class IParamItem {
public:
    virtual QWidget* GetControl() = 0;
    virtual void SetValue(double value) = 0;
    virtual void SetParent(QWidget* parent) = 0;
    virtual int GetBestWidth() = 0;
    virtual bool GetEnabled() = 0;
    virtual double GetValue() = 0;
    virtual QString GetName() = 0;
    virtual bool GetVisible() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetHint(const QString& hint) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetValidateEvent(TParamItemEvent event) = 0;
    virtual void SetChangeEvent(TParamItemEvent event) = 0;
    virtual ~IParamItem() = default;
};

class CBaseItem : public IParamItem {
public:
    explicit CBaseItem(const QString& name);
    // A control that never got a parent goes with its item; a placed one
    // belongs to its parent window.
    ~CBaseItem() override;
    virtual void SetCaption(const QString& caption);

    void SetControl(QWidget* control);
    QWidget* GetControl() override { return m_control; }
    void SetParent(QWidget* parent) override;
    bool GetEnabled() override;
    bool GetVisible() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    QString GetName() override { return m_name; }
    void SetHint(const QString& hint) override;
    void SetValidateEvent(TParamItemEvent event) override { m_onValidate = std::move(event); }
    void SetChangeEvent(TParamItemEvent event) override { m_onChange = std::move(event); }

    void Change();
    void Validate();
    void BlockEvents(bool block) { m_blocked = block; }
    bool EventsBlocked() const { return m_blocked; }
    QString Hint() const { return m_hint; }
    QString Caption() const { return m_caption; }

protected:
    // Blocks the item's events for one scope and gives the caller's state
    // back on every exit, a host's own BlockEvents(true) included.
    class EventsBlocker {
    public:
        explicit EventsBlocker(CBaseItem* item) : m_item(item), m_was(item->m_blocked) {
            item->m_blocked = true;
        }
        ~EventsBlocker() { m_item->m_blocked = m_was; }
        EventsBlocker(const EventsBlocker&) = delete;
        EventsBlocker& operator=(const EventsBlocker&) = delete;

    private:
        CBaseItem* m_item;
        bool m_was;
    };

private:
    QPointer<QWidget> m_control;
    QString m_name;
    QString m_hint;
    QString m_caption;
    TParamItemEvent m_onChange;
    TParamItemEvent m_onValidate;
    bool m_blocked = false;
};

// The pieces of an item's list text: cut at each line feed, each piece
// trimmed of blanks, tabs, carriage returns and line feeds.
QStringList SplitItemLines(const QString& text);
