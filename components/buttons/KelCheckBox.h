#pragma once
// On/off value control: the caption at the top left and a sliding switch
// at the right edge showing "|" (on) or "O" (off). Clicks on the control,
// its caption or the switch track and the space bar toggle it; a linked
// action follows and executes.
#include "buttons/KelActionLink.h"
#include "controls/KelComponentBase.h"

class QAction;
class TKelSmoothSlider;

class TKelCheckBox : public TKelComponentBase {
    Q_OBJECT
public:
    explicit TKelCheckBox(QWidget* parent = nullptr);
    ~TKelCheckBox() override;

    bool Checked() const { return m_checked; }
    // Moves the switch; OnChange follows when it moves, OnClick never.
    void SetChecked(bool v);
    QString OnLabel() const { return m_onLabel; }
    QString OffLabel() const { return m_offLabel; }
    void SetOnLabel(const QString& text);
    void SetOffLabel(const QString& text);
    QAction* Action() const { return m_link.Action(); }
    void SetAction(QAction* action);
    TKelSmoothSlider* Slider() const { return m_slider; }

    void SetEnabled(bool e) override;
    void SetComponentStyle(int style) override;
    void ArrangeControls() override;
    void BlockedSetValue(double, bool) override {}
    void SetCaption(const QString& text) override;
    void CMEnter() override {}
    void InternalOnClick(QObject* sender) override;
    int GetChildRectWidth() const override;
    void SetAppearance(const TGlowButtonAppearance* appearance) override;
    void KelMouseScroll(QObject*, Qt::KeyboardModifiers, int, const QPoint&, bool&) override {}

    void SliderStateChanged(QObject* sender, int state);

protected:
    void KeyPress(QChar& key) override;
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    void MoveSlider(bool on);

    TKelSmoothSlider* m_slider = nullptr;
    bool m_checked = false;
    QString m_onLabel = QStringLiteral("|");
    QString m_offLabel = QStringLiteral("O");
    int m_silent = 0;
    bool m_sliderStays = false; // the switch's release being handled moves it not
    TKelActionLink m_link;
};
