#pragma once
// Choice value control: the caption at the top left, the chosen item below
// it (optionally after the item's picture), a small triangle at the bottom
// right, and a menu of the items as radio entries. Click or Space opens the
// menu; Up, Down and the wheel step through the items.
#include "controls/KelComponentBase.h"
#include "theme/KelStylers.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "controls/KelImageList.h"
class TKelComboBox;

using TNumberItemClickEvent = std::function<void(int index)>;

// Shows the chosen item; its height is the text height of its font.
class TValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit TValueLabel(QWidget* owner);
    void SetLabelFont(const QFont& font);

private:
    TKelComboBox* m_comboBox;
};

// The item menu; rebuilt from the combo box's items before it opens.
class TComboPopup : public TKelPopupMenu {
    Q_OBJECT
public:
    explicit TComboPopup(QWidget* owner);
    ~TComboPopup() override;
    void UpdateMenu();
    void SetImages(TImageList* images) { m_images = images; }
    TNumberItemClickEvent OnItemClick;

private:
    void InternalOnItemClick(QAction* sender);
    TKelComboBox* m_comboBox;
    QPointer<TImageList> m_images;
};

class TKelComboBox : public TKelComponentBase {
    Q_OBJECT
public:
    explicit TKelComboBox(QWidget* parent = nullptr);
    ~TKelComboBox() override;

    int GetItemIndex() const { return m_itemIndex; }
    // Shows item i (-1: none); values below -1 or past the end are ignored. Raises nothing.
    void SetItemIndex(int i);
    const QStringList& Items() const { return m_items; }
    void SetItems(const QStringList& items);
    void Clear();
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);
    QString GetText() const;
    void SetText(const QString& text);
    // Moves the choice by n items (limited to the list) and reports it as the user's choice.
    void Step(int n);
    // The user's choice of item i: shows it, then raises OnChange and OnValidate.
    void MenuItemSelect(int i);
    TComboPopup* Popup() const { return m_popup; }
    TValueLabel* ValueLabel() const { return m_valueLabel; }
    QLabel* PictureLabel() const { return m_picture; }
    TColor ArrowColor() const { return m_arrowColor; }
    // Where the menu opens for the mouse at `cursor` (global).
    QPoint PopupPoint(const QPoint& cursor) const;
    // Called instead of the system beep when assigned (tests, silent hosts).
    std::function<void()> OnBeep;

    void SetEnabled(bool e) override;
    void SetComponentStyle(int style) override;
    void ArrangeControls() override;
    void BlockedSetValue(double, bool) override {}
    void SetCaption(const QString& text) override;
    void SetFontToChildren() override;
    void CMEnter() override {}
    void KelMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                      int y) override;
    void KelMouseScroll(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, const QPoint& mousePos,
                        bool& handled) override;
    void InternalOnClick(QObject* sender) override;

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Beep();

    QPointer<TImageList> m_images;
    QStringList m_items;
    int m_itemIndex = 0;
    TValueLabel* m_valueLabel = nullptr;
    QLabel* m_picture = nullptr;
    TComboPopup* m_popup = nullptr;
    TColor m_arrowColor = clWindowText;
};
