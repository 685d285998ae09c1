#pragma once
// What the context menu and the on-screen keypad need of a numeric editor,
// without knowing its class. The editor outlives neither: it detaches itself
// from the keypad when it is destroyed.
#include <QRect>
#include <QString>

class QWidget;

// The clipboard operations the menu sends to the editor's window.
enum class EEditMessage { Copy, Paste, Clear };

class CKelEditInterface {
public:
    virtual ~CKelEditInterface() = default;
    virtual void FillUnitList() = 0;
    virtual int GetAccuracy() = 0;
    virtual QString GetClipBoardText() = 0;
    virtual int GetCurentSM() = 0;
    virtual int GetFSM() = 0;
    virtual QWidget* GetHandle() = 0;
    virtual double GetIncrement() = 0;
    virtual double GetMinValue() = 0;
    virtual double GetMaxValue() = 0;
    // The editor's client rectangle in screen coordinates.
    virtual QRect GetOriginRect() = 0;
    virtual bool GetPercent() = 0;
    virtual QString GetRecent(unsigned index) = 0;
    virtual int GetRecentCount() = 0;
    virtual int GetSelTextCount() = 0;
    virtual QString GetText() = 0;
    virtual QString GetTextValue() = 0;
    virtual QString GetUnits() = 0;
    virtual bool GetUseFSM() = 0;
    virtual double GetValueFromList(int index) = 0;
    virtual double GetValue() = 0;
    virtual int GetValuesListSize() = 0;
    virtual void RestoreValue() = 0;
    virtual void SetCurentUnit(int power) = 0;
    virtual void SetIncrement(double x) = 0;
    virtual void PushIncrementEvent() = 0;
    virtual void SetText(const QString& text) = 0;
    virtual void SetValueByKeyBoard(double v) = 0;
    // The keypad accepted its entry on a prefix letter typed on the keyboard
    // (the letter as typed): the Enter that follows belongs to that entry.
    virtual void PrefixLetterAccepted(QChar letter) = 0;
    virtual void WndProc(EEditMessage message) = 0;
};
