// The gallery's window: both columns side by side in a window that scrolls
// over them.
#include "CaretInSight.h"
#include "GallerySections.h"

#include "theme/ScrollBarLook.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QWidget>

void FillGalleryWindow(QScrollArea& window) {
    window.setWindowTitle(QStringLiteral("Controls gallery"));
    auto* columns = new QWidget;
    auto* layout = new QHBoxLayout(columns);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GalleryColumn(columns, ktDark, QStringLiteral("Тёмная тема")));
    layout->addWidget(GalleryColumn(columns, ktLight, QStringLiteral("Светлая тема")));
    window.setWidget(columns);
    window.setWidgetResizable(true);
    // A click on empty room between the controls leaves the keyboard focus
    // where it was: the window takes none itself, by click or by Tab.
    window.setFocusPolicy(Qt::NoFocus);
    // The columns are wider than most screens: typing may take a control's
    // caret past the window's edge.
    new CCaretInSight(&window);
    // The sections' set-up opens a grid's cell editor at the far end, which
    // takes the focus out of sight: the gallery opens with the focus on its
    // first control instead.
    QTimer::singleShot(0, &window, [columns] {
        for (QWidget* w = columns->nextInFocusChain(); w != columns; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && columns->isAncestorOf(w) &&
                w->isVisibleTo(columns)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    });
    // The window's own bars lie outside both columns and their stylers: they,
    // and the corner between them, take the look of the theme the programs
    // start in.
    TScrollBarLook::ApplyTo(&window, KelThemeStyle(ktDark));
    const QSize frame(2 * window.frameWidth() + window.verticalScrollBar()->sizeHint().width(),
                      2 * window.frameWidth() + window.horizontalScrollBar()->sizeHint().height());
    window.resize(columns->sizeHint() + frame);
}
