#pragma once
// The frame the window manager puts around our top-level windows.
#include <QMargins>

class QWidget;

namespace qsnap {

// The frame `window` will get, asked of the window manager before the window is first
// shown, so that it can be placed and sized by its outer size. Empty where nobody can
// say: no window manager, one that does not answer, or no X server.
QMargins expectedFrameMargins(QWidget *window);

} // namespace qsnap
