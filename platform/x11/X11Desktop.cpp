// PLACEHOLDER: replaced by the X11 implementation.
#include "X11Desktop.h"
#include "Exceptions.h"
namespace qsnap {
X11Desktop::X11Desktop() = default;
X11Desktop::~X11Desktop() = default;
void X11Desktop::ShowApplicationMinimized() {}
void X11Desktop::ShowApplicationDefault() {}
void X11Desktop::SetCapture(QWidget *) {}
void X11Desktop::ReleaseCapture() {}
QPoint X11Desktop::GetCursorPos() { return {}; }
WindowHandle X11Desktop::WindowFromPoint(QPoint) { return 0; }
// An empty optional is the answer for a window that is gone, so callers must test it before using
// the rectangle.
std::optional<QRect> X11Desktop::GetWindowRect(WindowHandle) { return {}; }
// Callers get the exception for an empty rectangle too.
codec::Bitmap X11Desktop::ReadScreen(QRect) { throw EOutOfResources(); }
}
