#pragma once
// The desktop services of an X server, over xcb.
#include "DesktopServices.h"

namespace qsnap {

class X11Desktop final : public DesktopServices {
public:
    X11Desktop();
    ~X11Desktop() override;
    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;
    void SetCapture(QWidget *window) override;
    void ReleaseCapture() override;
    QPoint GetCursorPos() override;
    WindowHandle WindowFromPoint(QPoint point) override;
    std::optional<QRect> GetWindowRect(WindowHandle window) override;
    codec::Bitmap ReadScreen(QRect rect) override;
};

} // namespace qsnap
