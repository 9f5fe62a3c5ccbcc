#pragma once
// KDE Plasma's compositor: KWin picks the window with the user's press
// (org.kde.KWin queryWindowInfo) and reads the screen for us (ScreenShot2). KWin
// serves ScreenShot2 captures only to programs whose desktop entry asks for it; for
// any other program its interactive window capture stands in for the pick, and
// the picture is the one taken at the press.
//
// KWin's scripting interface does what its D-Bus interface cannot: it minimises our
// windows and takes them out of the minimised state again, where and as they were,
// and it says where the pointer let go of the press and where the picked window's
// client is, so that a press inside a window gives its client area. Where KWin runs
// no script, our windows are hidden and shown again, and every pick gives the frame.
#include "desktop/wayland/WaylandDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMargins>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

namespace qsnap {

namespace kwin {
class Script;
}

class KWinDesktop final : public WaylandDesktop {
public:
    KWinDesktop();
    ~KWinDesktop() override;

    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;

    // The pick has reached KWin, which now waits for the press.
    bool waitingForPress() const { return waitingForPress_; }

protected:
    void startPick() override;
    codec::Bitmap grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    // Where our windows are while a capture is armed.
    enum class Away { Shown, Minimising, Minimised, Hidden, Restoring };
    using Answer = std::function<void(const QDBusMessage &)>;

    void windowsAway(const std::optional<QJsonObject> &answer);
    void windowsBack(const std::optional<QJsonObject> &answer);
    // The script of the capture under way, loaded when first needed.
    kwin::Script &script();
    void endScript();

    // The pick, in its order: which pick KWin allows us, the press, the part of the
    // window it chose. Each step hands the next the reply it waited for.
    void pick();
    void pickByQuery();
    void pickInteractively();
    // Learns whether the press that picked `uuid` was let go inside its client, and
    // hands `picked` the client's place inside the frame (nothing: the frame).
    void findPart(const QString &uuid, std::function<void(std::optional<QMargins>)> picked);
    // Begins the pick that waited for our windows, if one did.
    void startWaitingPick();
    // Sends `message` and hands its reply to `answer`; what `answer` throws ends the pick.
    void call(const QDBusMessage &message, Answer answer);
    // The same, for the call that waits for the user's press.
    void waitForPress(const QDBusMessage &message, Answer answer);
    void failPick(std::exception_ptr failure);

    WindowHandle remember(const QString &uuid, std::optional<codec::Bitmap> picture, std::optional<QMargins> client);
    codec::Bitmap readScreen(const QString &uuid, std::optional<QMargins> client);

    QDBusConnection bus_;
    // Owns the scripts: they end with this desktop.
    QObject scripts_;
    QPointer<kwin::Script> script_;
    Away away_ = Away::Shown;
    // What the minimising script did: our windows it minimised, and which had the focus.
    QJsonArray minimised_;
    QString active_;
    // What was asked for while our windows were still on their way out or back.
    bool pickWaits_ = false;
    bool restoreWaits_ = false;
    bool minimiseWaits_ = false;
    // Counts picks, so that a late answer finds no later pick.
    unsigned pickSerial_ = 0;
    // The call under way: dropping it drops its answer.
    std::unique_ptr<QDBusPendingCallWatcher> call_;
    bool waitingForPress_ = false;
    // The last window picked: its handle, its uuid at KWin and, when KWin captured
    // it at the press, its picture.
    WindowHandle pickedHandle_ = 0;
    QString pickedUuid_;
    std::optional<codec::Bitmap> pickedPicture_;
    // Where the client is inside the picked frame, when the press was inside it.
    std::optional<QMargins> pickedClient_;
};

} // namespace qsnap
