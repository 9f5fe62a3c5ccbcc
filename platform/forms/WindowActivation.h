#pragma once
// Asking the desktop to give one of our windows the focus.

class QWidget;

namespace qsnap {

// Asks for `window` to be made the active window, as QWidget::activateWindow does,
// except at a moment Qt's Wayland activation cannot be asked safely (see the .cpp);
// the compositor places the focus itself then.
void activateWindow(QWidget *window);

} // namespace qsnap
