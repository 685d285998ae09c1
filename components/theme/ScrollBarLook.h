#pragma once
// The scroll bars of a styled form in the theme's look: a groove a shade off
// the face, a thumb and arrows that stand out from it by more than 3:1,
// darker (in a dark style lighter) under the mouse and darker still held
// down; the sizes are the platform style's, so no layout changes. Each bar
// takes the style sheet of its own (one on the form would reach every
// control in it and fix their palettes as they are polished), from the
// nearest form styler with an application styler: when the form is styled
// (a bar shown), and as a bar shows or, not shown, is painted (one made
// later, a list's, an editor's, one of a page or form not shown yet). The
// square between a scroll area's two bars takes the bars' groove.
#include <QObject>
#include <QString>

class QAbstractScrollArea;
class QWidget;
class TKelFormStyler;

class TScrollBarLook : public QObject {
    Q_OBJECT
public:
    // The scroll bars' style sheet in a style number.
    static QString Sheet(int style);
    // Gives every scroll bar in `form` that `styler` is the nearest form
    // styler of the look of `style`.
    static void Apply(QWidget* form, const TKelFormStyler* styler, int style);
    // Gives the two bars of `area` and the corner between them the look of
    // `style`, for an area outside every styled form.
    static void ApplyTo(QAbstractScrollArea* area, int style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // Watches the application for scroll bars being shown (once).
    static void Watch();
};
