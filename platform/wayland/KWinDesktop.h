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
#include "WaylandDesktop.h"
#include "wayland/KWinScreenShot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMargins>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

namespace qsnap {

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
    WindowPicture grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    // Where our windows are while a capture is armed.
    enum class Away { Shown, Minimising, Minimised, Hidden, Restoring };

    void windowsAway(const std::optional<QJsonObject> &answer);
    void windowsBack(const std::optional<QJsonObject> &answer);
    // Asks KWin which pick it allows us, once our windows have left the screen.
    void beginPick();
    // Begins the pick that waited for our windows, if one did.
    void startWaitingPick();
    // Learns from KWin whether the press that picked `uuid` was let go inside its
    // client, then hands the pick on to `picked` with the client's place inside the
    // frame (nothing: the frame).
    void findPart(const QString &uuid, std::function<void(std::optional<QMargins>)> picked);
    // Which pick KWin allows us; any refusal other than the authorisation ends the pick.
    void answerAuthorisation(const QDBusMessage &reply);
    void pickByQuery();
    void answerQuery(const QDBusMessage &reply);
    void pickInteractively();
    void answerInteractive(const QDBusMessage &reply);
    // Sends `message` and hands its reply to `answer`, whose failures go to pickFailed().
    void callAsync(const QDBusMessage &message, void (KWinDesktop::*answer)(const QDBusMessage &));
    WindowHandle remember(const QString &uuid, std::optional<WindowPicture> picture, std::optional<QMargins> client);
    WindowPicture readScreen(const QString &uuid, std::optional<QMargins> client);

    QDBusConnection bus_;
    // The scripts under way: they end with this desktop.
    QObject scripts_;
    Away away_ = Away::Shown;
    // What the minimising script did: our windows it minimised, and which had the focus.
    QJsonArray minimised_;
    QString active_;
    // What was asked for while our windows were still on their way out or back: KWin
    // may run a script loaded later before one loaded earlier.
    bool pickWaits_ = false;
    bool restoreWaits_ = false;
    bool minimiseWaits_ = false;
    // Counts picks, so that a late answer finds no later pick.
    unsigned pickSerial_ = 0;
    std::unique_ptr<QDBusPendingCallWatcher> call_;
    kwin::UniqueFd interactivePixels_;
    bool waitingForPress_ = false;
    // The last window picked: its handle, its uuid at KWin and, when KWin captured
    // it at the press, its picture.
    WindowHandle pickedHandle_ = 0;
    QString pickedUuid_;
    std::optional<WindowPicture> pickedPicture_;
    // Where the client is inside the picked frame, when the press was inside it.
    std::optional<QMargins> pickedClient_;
};

} // namespace qsnap
