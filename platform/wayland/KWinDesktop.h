#pragma once
// KDE Plasma's compositor: KWin picks the window with the user's press
// (org.kde.KWin queryWindowInfo) and reads the screen for us (ScreenShot2). KWin
// serves ScreenShot2 captures only to programs whose desktop entry asks for it; for
// any other program its interactive window capture stands in for the pick, and
// the picture is the one taken at the press.
#include "WaylandDesktop.h"
#include "wayland/KWinScreenShot.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

namespace qsnap {

class KWinDesktop final : public WaylandDesktop {
public:
    KWinDesktop();
    ~KWinDesktop() override;

    // The frame of the picked window with its decorations: KWin tells no press on a
    // title bar from one inside. Parts off the screen are black.

    // The pick has reached KWin, which now waits for the press.
    bool waitingForPress() const { return waitingForPress_; }

protected:
    void startPick() override;
    WindowPicture grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    // Which pick KWin allows us; any refusal other than the authorisation ends the pick.
    void answerAuthorisation(const QDBusMessage &reply);
    void pickByQuery();
    void answerQuery(const QDBusMessage &reply);
    void pickInteractively();
    void answerInteractive(const QDBusMessage &reply);
    // Sends `message` and hands its reply to `answer`, whose failures go to pickFailed().
    void callAsync(const QDBusMessage &message, void (KWinDesktop::*answer)(const QDBusMessage &));
    WindowHandle remember(const QString &uuid, std::optional<WindowPicture> picture);
    WindowPicture readScreen(const QString &uuid);

    QDBusConnection bus_;
    std::unique_ptr<QDBusPendingCallWatcher> call_;
    kwin::UniqueFd interactivePixels_;
    bool waitingForPress_ = false;
    // The last window picked: its handle, its uuid at KWin and, when KWin captured
    // it at the press, its picture.
    WindowHandle pickedHandle_ = 0;
    QString pickedUuid_;
    std::optional<WindowPicture> pickedPicture_;
};

} // namespace qsnap
