#pragma once
// The style given to each password field: the application's own, so that the
// field is drawn as the theme draws every edit box (a style sheet of its own
// would take it out of the theme's palette), with "*" for each character.
// It also keeps the field's cut key from removing a selection it may not put
// on the clipboard: a password field cuts nothing, as it copies nothing.
#include <QProxyStyle>

class QLineEdit;

class TPasswordFieldStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Gives `field` the style and the cut key's guard.
    static void Apply(QLineEdit* field);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QProxyStyle::QProxyStyle;
};
