#include "KWinDesktop.h"

#include "Exceptions.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>

#include <limits>
#include <utility>

namespace qsnap {

namespace {

const QString KWinService = QStringLiteral("org.kde.KWin");
const QString KWinPath = QStringLiteral("/KWin");
const QString KWinInterface = QStringLiteral("org.kde.KWin");
// NET::Desktop: the wallpaper window of a Plasma session stands for the bare desktop.
constexpr int DesktopWindowType = 1;
// A pick waits for the user; a capture is one frame of KWin's.
constexpr int CaptureTimeoutMs = 10000;

std::string text(const QString &string)
{
    return string.toStdString();
}

QDBusMessage kwinCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(KWinService, KWinPath, KWinInterface, method);
    message.setArguments(arguments);
    return message;
}

// A window as KWin describes it: its frame in logical pixels.
struct WindowInfo {
    QString uuid;
    QRectF frame;
    bool desktop = false;
};

std::optional<WindowInfo> windowInfo(const QVariantMap &map)
{
    const QString uuid = map.value(QStringLiteral("uuid")).toString();
    if (uuid.isEmpty())
        return std::nullopt;
    return WindowInfo{uuid,
                      QRectF(map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
                             map.value(QStringLiteral("width")).toDouble(),
                             map.value(QStringLiteral("height")).toDouble()),
                      map.value(QStringLiteral("type")).toInt() == DesktopWindowType};
}

QVariantMap replyMap(const QDBusMessage &reply)
{
    return reply.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(reply.arguments().first());
}

} // namespace

KWinDesktop::KWinDesktop() : bus_(QDBusConnection::sessionBus())
{
}

KWinDesktop::~KWinDesktop() = default;

void KWinDesktop::callAsync(const QDBusMessage &message, void (KWinDesktop::*answer)(const QDBusMessage &))
{
    // No time limit: a pick waits as long as the user does. Should KWin go away, the
    // bus answers for it at once.
    call_ = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(message, std::numeric_limits<int>::max()));
    QObject::connect(call_.get(), &QDBusPendingCallWatcher::finished, [this, answer](QDBusPendingCallWatcher *watcher) {
        // The watcher goes once this answer is done with it; a new call may replace it.
        std::unique_ptr<QDBusPendingCallWatcher> done = std::move(call_);
        done.release()->deleteLater();
        const QDBusMessage reply = watcher->reply();
        try {
            (this->*answer)(reply);
        } catch (...) {
            waitingForPress_ = false;
            interactivePixels_ = {};
            pickFailed(std::current_exception());
        }
    });
}

void KWinDesktop::startPick()
{
    if (!bus_.isConnected())
        throw ECaptureError::noSessionBus("KWin");
    // A capture of no window answers at once: refused when KWin does not authorise
    // q_snap, "invalid window" when it does. Nothing is drawn for it.
    kwin::ScreenShotCall probe = kwin::CaptureWindowCall(QStringLiteral("0"));
    callAsync(probe.message, &KWinDesktop::answerAuthorisation);
}

void KWinDesktop::cancelPick()
{
    // KWin's selection cannot be called off: its answer, when it comes, goes nowhere.
    call_.reset();
    interactivePixels_ = {};
    waitingForPress_ = false;
}

void KWinDesktop::answerAuthorisation(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName() == kwin::InvalidWindowError)
        pickByQuery();
    else if (reply.errorName() == kwin::NotAuthorizedError)
        pickInteractively();
    else
        throw ECaptureError::screenshotsUnavailable("KWin", text(kwin::CallFailure(reply)));
}

void KWinDesktop::pickByQuery()
{
    callAsync(kwinCall(QStringLiteral("queryWindowInfo")), &KWinDesktop::answerQuery);
    waitingForPress_ = true;
}

void KWinDesktop::answerQuery(const QDBusMessage &reply)
{
    waitingForPress_ = false;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Escape or the right button, KWin's ways to call its pick off; also a press on
        // no window at all, which a Plasma session's desktop window leaves nowhere.
        if (reply.errorName() == u"org.kde.KWin.Error.UserCancel")
            return pickCancelled();
        if (reply.errorName() == u"org.kde.KWin.Error.InvalidWindow")
            throw ECaptureError::unmanagedWindow("KWin");
        throw ECaptureError::pickFailed("KWin", text(kwin::CallFailure(reply)));
    }
    const std::optional<WindowInfo> window = windowInfo(replyMap(reply));
    if (!window)
        throw ECaptureError::noPickedWindow("KWin");
    pickEnded(window->desktop ? 0 : remember(window->uuid, std::nullopt));
}

void KWinDesktop::pickInteractively()
{
    kwin::ScreenShotCall capture = kwin::CaptureInteractiveCall();
    interactivePixels_ = std::move(capture.pixels);
    callAsync(capture.message, &KWinDesktop::answerInteractive);
    waitingForPress_ = true;
}

void KWinDesktop::answerInteractive(const QDBusMessage &reply)
{
    waitingForPress_ = false;
    const kwin::UniqueFd pixels = std::move(interactivePixels_);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == kwin::CancelledError)
            return pickCancelled();
        throw ECaptureError::pickFailed("KWin", text(kwin::CallFailure(reply)));
    }
    const QVariantMap metadata = replyMap(reply);
    const QString uuid = metadata.value(QStringLiteral("windowId")).toString();
    // The frame's size, to cut the shadow away; its place on the screen for the rectangle.
    const QDBusMessage info = bus_.call(kwinCall(QStringLiteral("getWindowInfo"), {uuid}), QDBus::BlockWithGui, CaptureTimeoutMs);
    const std::optional<WindowInfo> window = windowInfo(replyMap(info));
    if (!window || window->desktop)
        return pickEnded(0);
    kwin::ScreenShot shot = kwin::ReadScreenShot(metadata, pixels, window->frame.size());
    const QPoint origin = (window->frame.topLeft() * shot.scale).toPoint();
    WindowPicture picture{std::move(shot.picture), QRect(), true, shot.scale};
    picture.rect = QRect(origin, QSize(picture.picture.width, picture.picture.height));
    pickEnded(remember(uuid, std::move(picture)));
}

WindowHandle KWinDesktop::remember(const QString &uuid, std::optional<WindowPicture> picture)
{
    // Handles count up, so a stale one never finds a later window.
    pickedHandle_ = pickedHandle_ == UINT32_MAX ? 1 : pickedHandle_ + 1;
    pickedUuid_ = uuid;
    pickedPicture_ = std::move(picture);
    return pickedHandle_;
}

WindowPicture KWinDesktop::grabPicked(WindowHandle window)
{
    if (window == 0 || window != pickedHandle_)
        return {};
    if (pickedPicture_)
        return *std::exchange(pickedPicture_, std::nullopt);
    return readScreen(pickedUuid_);
}

WindowPicture KWinDesktop::readScreen(const QString &uuid)
{
    // Where the window is now; a window that closed during the pause has no picture.
    const QDBusMessage info = bus_.call(kwinCall(QStringLiteral("getWindowInfo"), {uuid}), QDBus::BlockWithGui, CaptureTimeoutMs);
    const std::optional<WindowInfo> window = windowInfo(replyMap(info));
    if (!window)
        return {};
    const QRect area = window->frame.toAlignedRect();
    if (area.isEmpty())
        return {};
    const kwin::ScreenShotCall capture = kwin::CaptureAreaCall(area);
    const QDBusMessage reply = bus_.call(capture.message, QDBus::BlockWithGui, CaptureTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw ECaptureError::grabFailed("KWin", text(kwin::CallFailure(reply)));
    kwin::ScreenShot shot = kwin::ReadScreenShot(replyMap(reply), capture.pixels);
    const QPoint origin = (QPointF(area.topLeft()) * shot.scale).toPoint();
    WindowPicture picture{std::move(shot.picture), QRect(), true, shot.scale};
    picture.rect = QRect(origin, QSize(picture.picture.width, picture.picture.height));
    return picture;
}

} // namespace qsnap
