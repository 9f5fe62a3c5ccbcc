#pragma once
// The desktop services through the desktop portal's interactive screenshot, for the
// Wayland desktops that offer q_snap nothing of their own (GNOME and the rest): the
// compositor's own chooser stands in for the press, and the picture it returns is
// the pick. The portal tells no position and not whether a frame was chosen: the
// picture's rectangle is its size at (0, 0), `frame` stays false, and the scale is
// that of the primary screen.
#include "wayland/PortalRequest.h"
#include "wayland/WaylandDesktop.h"

#include <memory>

namespace qsnap {

class PortalDesktop final : public WaylandDesktop {
public:

protected:
    void startPick() override;
    WindowPicture grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    void answered(uint response, const QVariantMap &results);

    std::unique_ptr<PortalRequest> request_;
    // The picture of the last pick, taken when the user chose it.
    codec::Bitmap picture_;
};

} // namespace qsnap
