#pragma once
// Keeps the keys typed into a modal dialog away from the window behind it.
// While the dialog runs, the keys pressed in it are noted; once it closes,
// their releases are dropped wherever they land, and so is every key event
// that was already queued when it closed (typed while the dialog was up, but
// delivered after the focus went back to the window behind). Without this a
// closing Enter, or letters typed quickly after it, reach the control that
// had the focus before the dialog opened and may send a setting.
class QDialog;

namespace Torvel {

// Guards one run of the dialog: call it just before the dialog is shown.
// The guard removes itself once the dialog has closed, the queued keys are
// gone and every key pressed in it has been released.
void FenceDialogKeys(QDialog* dialog);

} // namespace Torvel
