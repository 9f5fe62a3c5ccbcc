#pragma once
// The desktop services of sway (and the wlroots compositors that speak its IPC):
// the windows from its layout tree, the press taken by slurp over their boxes, the
// pixels read through wlr-screencopy on a connection kept for the session. Our windows leave the screen for a workspace of their own
// and come back to theirs, keeping their place, size and floating or tiled state: a
// window hidden and shown again is a new window to sway, tiled wherever it lands.
#include "desktop/wayland/ScreenCopy.h"
#include "desktop/wayland/Slurp.h"
#include "desktop/wayland/SwayTree.h"
#include "desktop/wayland/WaylandDesktop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

namespace qsnap {

class SwayDesktop final : public WaylandDesktop {
public:
    SwayDesktop();
    ~SwayDesktop() override;

    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;

protected:
    void startPick() override;
    codec::Bitmap grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    // Starts slurp once our own windows have left sway's tree: until then the other
    // windows' places are those of a layout about to change.
    void offerBoxes();
    // Ends the slurp of the pick, later: this may run inside its own report.
    void dropSlurp();

    // Our windows sway moved away, from where; or that they were hidden instead.
    std::vector<sway::Placement> movedAway_;
    bool hidden_ = false;
    QTimer ownWindowsGone_;
    QElapsedTimer waited_;
    sway::Slurp *slurp_ = nullptr;
    sway::ScreenCopy screen_;
};

} // namespace qsnap
