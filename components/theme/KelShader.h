#pragma once
// Gradient panel: a two-part mirrored gradient derived from a main colour,
// a second colour and a disabled colour, restyled by style number (nested
// panels follow), with notifications of visibility and enabled changes.
#include "gui/KelColor.h"
#include "theme/TmsStyle.h"

#include <QWidget>
#include <functional>

enum EShaderType : int { stControl = 0, stPanel = 1, stCaption = 2, stScroll = 3 };

using TNotifyEvent = std::function<void(QObject* sender)>;
using TVisibleEvent = std::function<void(QWidget* sender, bool state)>;

class TKelShader : public QWidget {
    Q_OBJECT
public:
    static constexpr TColor kDefaultColor = 15919590;       // 0xF2E9E6
    static constexpr TColor kDefaultBorderColor = 13679515; // 0xD0BB9B
    static constexpr TColor kDefaultNotValidatedColor = 14285309;
    static constexpr TColor kDefaultErrorColor = 7699451;

    explicit TKelShader(QWidget* parent = nullptr);
    ~TKelShader() override;

    // Gradient colours painted by the panel (derived by the setters below).
    TColor FromColor() const { return m_fromColor; }
    TColor ToColor() const { return m_toColor; }
    TColor FromColorMirror() const { return m_fromColorMirror; }
    TColor ToColorMirror() const { return m_toColorMirror; }
    void SetFromColor(TColor c);
    void SetToColor(TColor c);
    void SetFromColorMirror(TColor c);
    void SetToColorMirror(TColor c);
    TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(TColor c);
    bool DrawBorder() const { return m_drawBorder; }
    void SetDrawBorder(bool v);
    // false: the gradient runs from top to bottom; true: from left to right.
    bool Direction() const { return m_direction; }
    void SetDirection(bool v);

    TColor Color() const { return m_color; }
    TColor SecondColor() const { return m_secondColor; }
    TColor DisableColor() const { return m_disableColor; }
    TColor NotValidatedColor() const { return m_notValidatedColor; }
    TColor ErrorColor() const { return m_errorColor; }
    EShaderType Type() const { return m_type; }

    void SetMainColor(TColor c);
    void SetSecondColor(TColor c);
    void SetDisableColor(TColor c);
    void SetNotValidatedColor(TColor c);
    void SetErrorColor(TColor c);
    void SetShaderType(EShaderType t);
    virtual void SetDefaultColor();

    virtual void SetEnabled(bool e);
    virtual bool GetEnabled() const;

    virtual void SetComponentStyle(int style);
    virtual void SetColorTones(const TColorTones& tones);

    TVisibleEvent OnVisibleEvent;
    TVisibleEvent OnEnableEvent;
    TNotifyEvent OnChangeStyleEvent;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Paints the gradient (and the full frame of a plain panel).
    void PaintShader(class QPainter& p);
    // Whether the shader's own frame is drawn; value controls draw their own.
    virtual bool PaintsOwnFrame() const { return true; }

    TColor m_borderColor = kDefaultBorderColor;

private:
    TColor SecondOrMain() const;

    TColor m_fromColor = kDefaultColor, m_toColor = kDefaultColor;
    TColor m_fromColorMirror = kDefaultColor, m_toColorMirror = kDefaultColor;
    bool m_drawBorder = false;
    bool m_direction = false;

    TColor m_disableColor = kDefaultColor;
    TColor m_secondColor = clNone;
    TColor m_color = kDefaultColor;
    TColor m_notValidatedColor = kDefaultNotValidatedColor;
    TColor m_errorColor = kDefaultErrorColor;
    EShaderType m_type = stControl;
};
