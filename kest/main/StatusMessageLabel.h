#pragma once
// A status bar message that may be longer than the room the bar leaves it:
// shown cut with "…" where it does not fit, whole in its tool tip, and never
// widening the window.
#include <QLabel>
#include <QString>

class TStatusMessageLabel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusMessageLabel(QWidget* parent = nullptr);
    void SetMessage(const QString& message);
    QString Message() const { return m_message; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Elide();
    QString m_message;
};
