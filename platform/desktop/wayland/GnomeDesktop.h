#pragma once
// GNOME Shell, through q_snap's own GNOME Shell extension (resources/gnome-shell):
// the shell waits for the user's press, tells which window it picked and whether
// on its frame, and later writes what the screen shows of that window into a file
// descriptor of ours. The extension serves the installed q_snap alone.
#include "desktop/wayland/WaylandDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>
#include <string>

class QDBusPendingCallWatcher;

namespace qsnap {

namespace gnome {
// What a refused or failed call to the extension means for the user, and what to do.
std::string callFailure(const QDBusMessage &reply);
} // namespace gnome

class GnomeDesktop final : public WaylandDesktop {
public:
    GnomeDesktop();
    ~GnomeDesktop() override;

    // Whether the extension answers on the session bus of this session.
    static bool available();

    // The shell stops drawing our windows and draws them again, so that they come back
    // where and as they were; where it cannot, they are hidden and shown again.
    // After a press, they come back with the new capture window's first frame.
    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;
    // A press completes the capture: a capture window follows unless the grab fails.
    WindowHandle PickedWindow() override;

protected:
    void startPick() override;
    void cancelPick() override;
    codec::Bitmap grabPicked(WindowHandle window) override;

private:
    void answered(QDBusPendingCallWatcher *call);
    codec::Bitmap grabFromShell(WindowHandle window);

    QDBusConnection bus_;
    // The shell, not Qt, took our windows off the screen.
    bool awayByShell_ = false;
    // How our windows come back: at once, with the frame of the capture window the
    // forms are about to show, or so already because the grab's answer said the shell
    // waits for that frame.
    enum class ComeBack { AtOnce, WithNextFrame, ShellAwaitsFrame };
    ComeBack comeBack_ = ComeBack::AtOnce;
    std::unique_ptr<QDBusPendingCallWatcher> call_;
    // Counts picks: the handle of the last window picked.
    WindowHandle pickedHandle_ = 0;
};

} // namespace qsnap
