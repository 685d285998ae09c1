#pragma once
// Two-caption mode button: "Авто" above "Ручн"; a click toggles Checked,
// and the lit caption tells the mode (the top one in maroon while checked,
// the bottom one in button-text colour while not). The face is a
// horizontal slider part of the theme, or a classic push-button frame.
// Both captions keep a readable contrast to the face they are drawn on.
#include "themed/KelBitBtn.h"

#include <QPixmap>

class TKelAutoButton : public TKelBitBtn {
    Q_OBJECT
public:
    // The lit caption reads as text on the face; the unlit one as dimmed text.
    static constexpr double kLitCaptionContrast = 4.5;
    // Pixels kept free at each side of a caption; the font shrinks to keep
    // them, down to kMinCaptionPixels.
    static constexpr int kCaptionMargin = 3;
    static constexpr int kMinCaptionPixels = 6;

    explicit TKelAutoButton(QWidget* parent = nullptr);

    QString CaptionTop() const { return m_captionTop; }
    QString CaptionBottom() const { return m_captionBottom; }
    void SetCaptionTop(const QString& text);
    void SetCaptionBottom(const QString& text);
    bool GetChecked() const { return m_checked; }
    void SetChecked(bool v);
    QRect TopRect() const { return m_topRect; }
    QRect BottomRect() const { return m_bottomRect; }
    void Click() override;
    // Places a caption in its half; also sets the font's height to 40 % of
    // the button's, or less where a caption would not fit the width.
    void GetTextPos(bool top, QRect& rect);

protected:
    void PaintButton(QPainter& p) override;
    virtual void PaintClassicButton(QPainter& p);
    void DrawCaptions(QPainter& p, int state);
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void UpdateCaptionRects();

    QString m_captionTop;
    QString m_captionBottom;
    bool m_checked = false;
    QPixmap m_bitmap;
    QRect m_topRect;
    QRect m_bottomRect;
    bool m_placing = false;
};
