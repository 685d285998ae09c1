#pragma once
// A two-state toggle button that takes its colours from a style number.
#include "gui/KelColor.h"

#include <QAbstractButton>

class TKelToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TKelToggleButton(QWidget* parent = nullptr);
    void SetComponentStyle(int style);
    int ComponentStyle() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void UpdateMarkColours();

    int m_style = 13;
    TColor m_face = 0xF2E9E6, m_down = 0x68CFFE, m_frame = 0xD0BB9B;
};
