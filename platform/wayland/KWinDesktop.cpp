#include "KWinDesktop.h"

#include "CaptureError.h"
#include "ScreenPixels.h"
#include "SessionBus.h"
#include "wayland/KWinScript.h"
#include "x11/XcbSupport.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QWidget>

#include <algorithm>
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
        // A Wayland client's surface: inside the frame KWin decorates it, around it when
        // the client draws its own shadow (and then its own title bar, which KWin
        // cannot tell from the rest).
        client = rectOf(window[u"buffer"]) & frame;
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
    codec::Bitmap result = NewScreenBitmap(part.width(), part.height());
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(result.row(y), picture.row(part.y() + y) + size_t(part.x()) * 4, size_t(part.width()) * 4);
    return result;
}

// Our windows back on the screen when KWin would not take them out of the minimised
// state: shown anew, as KWin places a new window.
void showAgain()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        window->hide();
        window->show();
    }
}

bool showsAnyWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        const Qt::WindowType type = window->windowType();
        return window->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
    });
}

} // namespace

KWinDesktop::KWinDesktop() : bus_(QDBusConnection::sessionBus())
{
}

KWinDesktop::~KWinDesktop() = default;

void KWinDesktop::ShowApplicationMinimized()
{
    if (away_ == Away::Restoring) {
        minimiseWaits_ = true;
        return;
    }
    if (away_ != Away::Shown)
        return; // armed twice: the windows put away stay as they were found
    away_ = Away::Minimising;
    kwin::Script::run(&scripts_, QStringLiteral("minimise"), {},
                      [this](const std::optional<QJsonObject> &answer) { windowsAway(answer); });
}

void KWinDesktop::windowsAway(const std::optional<QJsonObject> &answer)
{
    const QJsonArray windows = answer ? answer->value(u"windows").toArray() : QJsonArray();
    // A KWin that knows our windows by another process id (a sandbox's) minimises none.
    if (!windows.isEmpty() || (answer && !showsAnyWindow())) {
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
        kwin::Script::run(&scripts_, QStringLiteral("restore"),
                          {{QStringLiteral("windows"), std::exchange(minimised_, {})},
                           {QStringLiteral("active"), std::exchange(active_, {})}},
                          [this](const std::optional<QJsonObject> &answer) { windowsBack(answer); });
        return;
    case Away::Hidden:
    case Away::Shown:
        away_ = Away::Shown;
        WaylandDesktop::ShowApplicationDefault();
        return;
    }
}

void KWinDesktop::windowsBack(const std::optional<QJsonObject> &answer)
{
    if (!answer)
        showAgain();
    away_ = Away::Shown;
    if (std::exchange(minimiseWaits_, false))
        return ShowApplicationMinimized();
    startWaitingPick();
}

void KWinDesktop::startWaitingPick()
{
    if (!std::exchange(pickWaits_, false))
        return;
    try {
        beginPick();
    } catch (...) {
        pickFailed(std::current_exception());
    }
}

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
    ++pickSerial_;
    if (away_ == Away::Minimising || away_ == Away::Restoring)
        pickWaits_ = true;
    else
        beginPick();
}

void KWinDesktop::beginPick()
{
    // A capture of no window answers at once: refused when KWin does not authorise
    // q_snap, "invalid window" when it does. Nothing is drawn for it.
    kwin::ScreenShotCall probe = kwin::CaptureWindowCall(QStringLiteral("0"));
    callAsync(probe.message, &KWinDesktop::answerAuthorisation);
}

void KWinDesktop::cancelPick()
{
    // KWin's selection cannot be called off: its answer, when it comes, goes nowhere.
    ++pickSerial_;
    pickWaits_ = false;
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
    const std::optional<WindowInfo> window = windowInfo(ReplyMap(reply));
    if (!window)
        throw ECaptureError::noPickedWindow("KWin");
    if (window->desktop)
        return pickEnded(0);
    const QString uuid = window->uuid;
    findPart(uuid, [this, uuid](std::optional<QMargins> client) { pickEnded(remember(uuid, std::nullopt, client)); });
}

void KWinDesktop::findPart(const QString &uuid, std::function<void(std::optional<QMargins>)> picked)
{
    const unsigned serial = pickSerial_;
    kwin::Script::run(&scripts_, QStringLiteral("window"), {{QStringLiteral("id"), uuid}},
                      [this, serial, picked](const std::optional<QJsonObject> &answer) {
                          if (serial != pickSerial_)
                              return;
                          try {
                              picked(answer ? clientPart(*answer) : std::nullopt);
                          } catch (...) {
                              pickFailed(std::current_exception());
                          }
                      });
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
    const QVariantMap metadata = ReplyMap(reply);
    const QString uuid = metadata.value(QStringLiteral("windowId")).toString();
    // The frame's size, to cut the shadow away; its place on the screen for the rectangle.
    const QDBusMessage info = bus_.call(kwinCall(QStringLiteral("getWindowInfo"), {uuid}), QDBus::BlockWithGui, CaptureTimeoutMs);
    const std::optional<WindowInfo> window = windowInfo(ReplyMap(info));
    if (!window || window->desktop)
        return pickEnded(0);
    kwin::ScreenShot shot = kwin::ReadScreenShot(metadata, pixels, window->frame.size());
    const QPointF frameOrigin = window->frame.topLeft();
    // The picture was taken at the press; the part of it the press chose is cut out.
    auto frame = std::make_shared<kwin::ScreenShot>(std::move(shot));
    findPart(uuid, [this, uuid, frame, frameOrigin](std::optional<QMargins> client) {
        const double scale = frame->scale;
        WindowPicture picture{client ? cropped(frame->picture, *client, scale) : std::move(frame->picture), QRect(),
                              !client, scale};
        const QPointF origin = frameOrigin + (client ? QPointF(client->left(), client->top()) : QPointF());
        picture.rect = QRect((origin * scale).toPoint(), QSize(picture.picture.width, picture.picture.height));
        pickEnded(remember(uuid, std::move(picture), client));
    });
}

WindowHandle KWinDesktop::remember(const QString &uuid, std::optional<WindowPicture> picture,
                                   std::optional<QMargins> client)
{
    // Handles count up, so a stale one never finds a later window.
    pickedHandle_ = pickedHandle_ == UINT32_MAX ? 1 : pickedHandle_ + 1;
    pickedUuid_ = uuid;
    pickedPicture_ = std::move(picture);
    pickedClient_ = client;
    return pickedHandle_;
}

WindowPicture KWinDesktop::grabPicked(WindowHandle window)
{
    if (window == 0 || window != pickedHandle_)
        return {};
    if (pickedPicture_)
        return *std::exchange(pickedPicture_, std::nullopt);
    return readScreen(pickedUuid_, pickedClient_);
}

WindowPicture KWinDesktop::readScreen(const QString &uuid, std::optional<QMargins> client)
{
    // Where the window is now; a window that closed during the pause has no picture.
    const QDBusMessage info = bus_.call(kwinCall(QStringLiteral("getWindowInfo"), {uuid}), QDBus::BlockWithGui, CaptureTimeoutMs);
    const std::optional<WindowInfo> window = windowInfo(ReplyMap(info));
    if (!window)
        return {};
    // The client where it is now, as far inside the frame as it was at the press.
    const QRect area = client ? window->frame.toAlignedRect().marginsRemoved(*client) : window->frame.toAlignedRect();
    if (area.isEmpty())
        return {};
    const kwin::ScreenShotCall capture = kwin::CaptureAreaCall(area);
    const QDBusMessage reply = bus_.call(capture.message, QDBus::BlockWithGui, CaptureTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw ECaptureError::grabFailed("KWin", text(kwin::CallFailure(reply)));
    kwin::ScreenShot shot = kwin::ReadScreenShot(ReplyMap(reply), capture.pixels);
    const QPoint origin = (QPointF(area.topLeft()) * shot.scale).toPoint();
    WindowPicture picture{std::move(shot.picture), QRect(), !client, shot.scale};
    picture.rect = QRect(origin, QSize(picture.picture.width, picture.picture.height));
    return picture;
}

} // namespace qsnap
