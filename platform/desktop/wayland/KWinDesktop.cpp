#include "desktop/wayland/KWinDesktop.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/KWinScreenShot.h"
#include "desktop/wayland/KWinScript.h"
#include "picture/ScreenBitmap.h"
#include "system/SessionBus.h"
#include "system/XcbSupport.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QWidget>

#include <cmath>
#include <cstring>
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

QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRectF(rect[u"x"].toDouble(), rect[u"y"].toDouble(), rect[u"width"].toDouble(), rect[u"height"].toDouble())
        .toAlignedRect();
}

// Where an X client under XWayland draws, from XWayland itself: KWin's scripts see
// only the frame of an X window. XWayland's root window lies on KWin's logical
// coordinates.
std::optional<QRect> xClientRect(xcb_window_t window)
{
    x11::Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    const xcb_screen_t *screen = x11::defaultScreen(connection.get());
    if (!screen)
        return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(connection.get(), window);
    const auto placeCookie = xcb_translate_coordinates(connection.get(), window, screen->root, 0, 0);
    const auto geometry = x11::fetch(xcb_get_geometry_reply, connection.get(), geometryCookie);
    const auto place = x11::fetch(xcb_translate_coordinates_reply, connection.get(), placeCookie);
    if (!geometry || !place)
        return std::nullopt;
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

// The client's place inside the frame when the pointer let go inside it; nothing when
// it let go on the title bar or a border, or the client cannot be told from the frame.
std::optional<QMargins> clientPart(const QJsonObject &window)
{
    if (!window[u"found"].toBool())
        return std::nullopt;
    const QRect frame = rectOf(window[u"frame"]);
    const QJsonObject cursor = window[u"cursor"].toObject();
    const QPoint released(cursor[u"x"].toInt(), cursor[u"y"].toInt());
    std::optional<QRect> client;
    if (const qint64 x11Window = window[u"x11Window"].toInteger(); x11Window != 0)
        client = xClientRect(xcb_window_t(x11Window));
    else
        // Where KWin has the client; KWin 5 gives a Wayland client's surface: inside the
        // frame KWin decorates it, around it when the client draws its own shadow (and
        // then its own title bar, which KWin cannot tell from the rest).
        client = rectOf(window[u"client"]) & frame;
    if (!client || client->isEmpty() || !frame.contains(*client) || *client == frame || !client->contains(released))
        return std::nullopt;
    return QMargins(client->left() - frame.left(), client->top() - frame.top(), frame.right() - client->right(),
                    frame.bottom() - client->bottom());
}

// The part of `picture` inside `margins`, counted in `scale` device pixels per pixel.
codec::Bitmap cropped(const codec::Bitmap &picture, QMargins margins, double scale)
{
    const QRect whole(0, 0, picture.width, picture.height);
    const QRect part = QRect(QPoint(int(std::lround(margins.left() * scale)), int(std::lround(margins.top() * scale))),
                             QPoint(int(std::lround((picture.width - margins.right() * scale))) - 1,
                                    int(std::lround((picture.height - margins.bottom() * scale))) - 1))
        & whole;
    if (part.isEmpty())
        return {};
    codec::Bitmap result = newScreenBitmap(part.width(), part.height());
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(result.row(y), picture.row(part.y() + y) + size_t(part.x()) * 4, size_t(part.width()) * 4);
    return result;
}

// Our windows back on the screen when KWin would not take them out of the minimised
// state: shown anew, as KWin places a new window.
void showAgain()
{
    for (QWidget *window : ApplicationWindows::shown()) {
        window->hide();
        window->show();
    }
}

// Where a window is now (a window that closed has no place).
std::optional<WindowInfo> windowNow(QDBusConnection &bus, const QString &uuid)
{
    return windowInfo(replyMap(
        bus.call(kwinCall(QStringLiteral("getWindowInfo"), {uuid}), QDBus::BlockWithGui, CaptureTimeoutMs)));
}

} // namespace

KWinDesktop::KWinDesktop() : bus_(QDBusConnection::sessionBus())
{
}

KWinDesktop::~KWinDesktop() = default;

kwin::Script &KWinDesktop::script()
{
    // One script for the whole capture, loaded as the capture is armed: the pick's
    // question and our windows' return then cost KWin one round trip each.
    if (!script_)
        script_ = new kwin::Script(&scripts_);
    return *script_;
}

void KWinDesktop::endScript()
{
    if (script_)
        script_->deleteLater();
    script_ = nullptr;
}

void KWinDesktop::ShowApplicationMinimized()
{
    if (away_ == Away::Restoring) {
        minimiseWaits_ = true;
        return;
    }
    if (away_ != Away::Shown)
        return; // armed twice: the windows put away stay as they were found
    away_ = Away::Minimising;
    script().ask(QStringLiteral("minimise"), {},
                 [this](const std::optional<QJsonObject> &answer) { windowsAway(answer); });
}

void KWinDesktop::windowsAway(const std::optional<QJsonObject> &answer)
{
    const QJsonArray windows = answer ? answer->value(u"windows").toArray() : QJsonArray();
    // A KWin that knows our windows by another process id (a sandbox's) minimises none.
    if (!windows.isEmpty() || (answer && ApplicationWindows::shown().isEmpty())) {
        away_ = Away::Minimised;
        minimised_ = windows;
        active_ = answer->value(u"active").toString();
    } else {
        away_ = Away::Hidden;
        WaylandDesktop::ShowApplicationMinimized();
    }
    if (std::exchange(restoreWaits_, false))
        return ShowApplicationDefault();
    startWaitingPick();
}

void KWinDesktop::ShowApplicationDefault()
{
    switch (away_) {
    case Away::Minimising:
        // Once they are away; nothing waits for the press meanwhile.
        restoreWaits_ = true;
        pickWaits_ = false;
        return;
    case Away::Restoring:
        minimiseWaits_ = false;
        pickWaits_ = false;
        return;
    case Away::Minimised:
        away_ = Away::Restoring;
        script().ask(QStringLiteral("restore"),
                     {{QStringLiteral("windows"), std::exchange(minimised_, {})},
                      {QStringLiteral("active"), std::exchange(active_, {})}},
                     [this](const std::optional<QJsonObject> &answer) { windowsBack(answer); });
        return;
    case Away::Hidden:
    case Away::Shown:
        away_ = Away::Shown;
        endScript();
        WaylandDesktop::ShowApplicationDefault();
        return;
    }
}

void KWinDesktop::windowsBack(const std::optional<QJsonObject> &answer)
{
    if (!answer)
        showAgain();
    away_ = Away::Shown;
    // Armed again meanwhile: the same script minimises them again. A new one, loaded
    // while KWin still unloads this one, could get from KWin the number of a script
    // loaded after it, and KWin would then run the wrong one.
    if (std::exchange(minimiseWaits_, false))
        return ShowApplicationMinimized();
    endScript();
    startWaitingPick();
}

void KWinDesktop::startPick()
{
    if (!bus_.isConnected())
        throw ECaptureError::noSessionBus("KWin");
    ++pickSerial_;
    // Our windows first leave the screen, so that the press cannot land on one of them.
    if (away_ == Away::Minimising || away_ == Away::Restoring)
        pickWaits_ = true;
    else
        pick();
}

void KWinDesktop::startWaitingPick()
{
    if (!std::exchange(pickWaits_, false))
        return;
    try {
        pick();
    } catch (...) {
        failPick(std::current_exception());
    }
}

void KWinDesktop::pick()
{
    // Which pick KWin allows us. A capture of no window answers at once, and nothing
    // is drawn for it: refused when KWin does not authorise q_snap, "invalid window"
    // when it does.
    call(kwin::captureWindowCall(QStringLiteral("0")).message, [this](const QDBusMessage &probe) {
        if (probe.type() != QDBusMessage::ErrorMessage || probe.errorName() == kwin::InvalidWindowError)
            return pickByQuery();
        if (probe.errorName() == kwin::NotAuthorizedError)
            return pickInteractively();
        throw ECaptureError::screenshotsUnavailable("KWin", text(kwin::callFailure(probe)));
    });
}

void KWinDesktop::pickByQuery()
{
    // KWin picks the window with the press and says which; its pixels are read after
    // the pause.
    waitForPress(kwinCall(QStringLiteral("queryWindowInfo")), [this](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Escape or the right button, KWin's ways to call its pick off; also a press on
            // no window at all, which a Plasma session's desktop window leaves nowhere.
            if (reply.errorName() == kwin::PickCancelledError)
                return pickCancelled();
            if (reply.errorName() == kwin::UnmanagedWindowError)
                throw ECaptureError::unmanagedWindow("KWin");
            throw ECaptureError::pickFailed("KWin", text(kwin::callFailure(reply)));
        }
        const std::optional<WindowInfo> window = windowInfo(replyMap(reply));
        if (!window)
            throw ECaptureError::noPickedWindow("KWin");
        if (window->desktop)
            return pickEnded(0);
        findPart(window->uuid, [this, uuid = window->uuid](std::optional<QMargins> client) {
            pickEnded(remember(uuid, std::nullopt, client));
        });
    });
}

void KWinDesktop::pickInteractively()
{
    // KWin picks the window with the press and captures it there and then; the part
    // of the picture the press chose is cut out.
    kwin::ScreenShotCall capture = kwin::captureInteractiveCall();
    // The pipe goes with the call: a pick called off closes it.
    auto pixels = std::make_shared<UniqueFd>(std::move(capture.pixels));
    waitForPress(capture.message, [this, pixels](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (reply.errorName() == kwin::CancelledError)
                return pickCancelled();
            throw ECaptureError::pickFailed("KWin", text(kwin::callFailure(reply)));
        }
        const QVariantMap metadata = replyMap(reply);
        const QString uuid = metadata.value(QStringLiteral("windowId")).toString();
        // The frame's size, to cut the shadow away.
        const std::optional<WindowInfo> window = windowNow(bus_, uuid);
        if (!window || window->desktop)
            return pickEnded(0);
        auto shot = std::make_shared<kwin::ScreenShot>(kwin::readScreenShot(metadata, *pixels, window->frame.size()));
        findPart(uuid, [this, uuid, shot](std::optional<QMargins> client) {
            codec::Bitmap picture = client ? cropped(shot->picture, *client, shot->scale) : std::move(shot->picture);
            pickEnded(remember(uuid, std::move(picture), client));
        });
    });
}

void KWinDesktop::findPart(const QString &uuid, std::function<void(std::optional<QMargins>)> picked)
{
    // Where the pointer let go of the press, and where the window's client is.
    const unsigned serial = pickSerial_;
    script().ask(QStringLiteral("window"), {{QStringLiteral("id"), uuid}},
                 [this, serial, picked](const std::optional<QJsonObject> &answer) {
                     if (serial != pickSerial_)
                         return;
                     try {
                         picked(answer ? clientPart(*answer) : std::nullopt);
                     } catch (...) {
                         failPick(std::current_exception());
                     }
                 });
}

void KWinDesktop::call(const QDBusMessage &message, Answer answer)
{
    // No time limit: a pick waits as long as the user does. Should KWin go away, the
    // bus answers for it at once.
    call_ = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(message, std::numeric_limits<int>::max()));
    QObject::connect(call_.get(), &QDBusPendingCallWatcher::finished,
                     [this, answer = std::move(answer)](QDBusPendingCallWatcher *watcher) {
                         // The watcher goes once this answer is done with it; a new call may replace it.
                         std::unique_ptr<QDBusPendingCallWatcher> done = std::move(call_);
                         done.release()->deleteLater();
                         try {
                             answer(watcher->reply());
                         } catch (...) {
                             failPick(std::current_exception());
                         }
                     });
}

void KWinDesktop::waitForPress(const QDBusMessage &message, Answer answer)
{
    call(message, [this, answer = std::move(answer)](const QDBusMessage &reply) {
        waitingForPress_ = false;
        answer(reply);
    });
    waitingForPress_ = true;
}

void KWinDesktop::cancelPick()
{
    // KWin's selection cannot be called off: its answer, when it comes, goes nowhere.
    ++pickSerial_;
    pickWaits_ = false;
    call_.reset();
    waitingForPress_ = false;
}

void KWinDesktop::failPick(std::exception_ptr failure)
{
    cancelPick();
    pickFailed(failure);
}

WindowHandle KWinDesktop::remember(const QString &uuid, std::optional<codec::Bitmap> picture,
                                   std::optional<QMargins> client)
{
    // Handles count up, so a stale one never finds a later window.
    pickedHandle_ = pickedHandle_ == UINT32_MAX ? 1 : pickedHandle_ + 1;
    pickedUuid_ = uuid;
    pickedPicture_ = std::move(picture);
    pickedClient_ = client;
    return pickedHandle_;
}

codec::Bitmap KWinDesktop::grabPicked(WindowHandle window)
{
    if (window == 0 || window != pickedHandle_)
        return {};
    if (pickedPicture_)
        return *std::exchange(pickedPicture_, std::nullopt);
    return readScreen(pickedUuid_, pickedClient_);
}

codec::Bitmap KWinDesktop::readScreen(const QString &uuid, std::optional<QMargins> client)
{
    // Where the window is now; a window that closed during the pause has no picture.
    const std::optional<WindowInfo> window = windowNow(bus_, uuid);
    if (!window)
        return {};
    // The client where it is now, as far inside the frame as it was at the press.
    const QRect frame = window->frame.toAlignedRect();
    const QRect area = client ? frame.marginsRemoved(*client) : frame;
    if (area.isEmpty())
        return {};
    const kwin::ScreenShotCall capture = kwin::captureAreaCall(area);
    const QDBusMessage reply = bus_.call(capture.message, QDBus::BlockWithGui, CaptureTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw ECaptureError::grabFailed("KWin", text(kwin::callFailure(reply)));
    return kwin::readScreenShot(replyMap(reply), capture.pixels).picture;
}

} // namespace qsnap
