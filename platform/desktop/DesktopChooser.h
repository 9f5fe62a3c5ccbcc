#pragma once
// Which desktop services serve this session: the one place that knows every backend.
#include "desktop/DesktopServices.h"

#include <memory>

namespace qsnap {

// The services QSNAP_DESKTOP names, else those of the session's desktop: its X
// server, KWin, sway, GNOME Shell with q_snap's extension, or the desktop portal.
// Throws ECaptureError for a QSNAP_DESKTOP it does not know.
std::unique_ptr<DesktopServices> chooseDesktop();

} // namespace qsnap
