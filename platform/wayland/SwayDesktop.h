#pragma once
// The desktop services of sway (and the wlroots compositors that speak its IPC):
// the windows from its layout tree, the press taken by slurp over their boxes, the
// pixels read by grim.
#include "wayland/Slurp.h"
#include "wayland/WaylandDesktop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace qsnap {

class SwayDesktop final : public WaylandDesktop {
public:
    SwayDesktop();
    ~SwayDesktop() override;

protected:
    void startPick() override;
    WindowPicture grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    // Starts slurp once our own windows have left sway's tree: until then the other
    // windows' places are those of a layout about to change.
    void offerBoxes();
    // Ends the slurp of the pick, later: this may run inside its own report.
    void dropSlurp();

    QTimer ownWindowsGone_;
    QElapsedTimer waited_;
    sway::Slurp *slurp_ = nullptr;
};

} // namespace qsnap
