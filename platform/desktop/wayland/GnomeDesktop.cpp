#include "desktop/wayland/GnomeDesktop.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/PngRows.h"
#include "picture/ScreenBitmap.h"
#include "system/SessionBus.h"
#include "system/UniqueFd.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace qsnap {

namespace {

const QString Service = QStringLiteral("org.qsnap.Shell");
const QString Path = QStringLiteral("/org/qsnap/Shell");
const QString Interface = QStringLiteral("org.qsnap.Shell");
const QString CancelledError = QStringLiteral("org.qsnap.Shell.Error.Cancelled");
const std::string ShellName = "GNOME Shell";
// The press is the user's: the pick waits for it as long as it takes.
constexpr int PickTimeoutMs = std::numeric_limits<int>::max();
// A grab is one frame of the shell's, written as PNG strips.
constexpr int GrabTimeoutMs = 10000;
// The shell encodes each strip on a thread of its own and q_snap decodes each on one
// of its own as it arrives: as many strips as processors, at most this many.
constexpr int MaxStrips = 4;
// Hiding or showing our windows is one call into the shell.
constexpr int WindowsTimeoutMs = 5000;

QDBusMessage shellCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setArguments(arguments);
    return message;
}

// An (iiii) of the extension's answers: x, y, width, height.
QRect rectOf(const QVariant &value)
{
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() == u"(iiii)") {
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
    }
    return QRect(x, y, width, height);
}

// One strip's PNG on its way from the shell: our end of a socket pair, decoded on a
// thread of its own as the shell writes, and the shell's end, handed over in the call.
struct StripChannel {
    UniqueFd ours;
    UniqueFd theirs;
    std::future<codec::Bitmap> picture;
};

// The picture of a strip the shell writes into `fd`. A strip that cannot be read is
// refused at once: the shell's write then fails and the grab ends, rather than the
// shell waiting on a reader that is gone.
codec::Bitmap decodeStrip(int fd)
{
    try {
        return readPng(fd);
    } catch (...) {
        shutdown(fd, SHUT_RD);
        throw;
    }
}

// Channels for the strips, as many as processors (at most four), each with its decoder
// already waiting; fewer when the system gives fewer threads or sockets.
std::vector<StripChannel> openStripChannels()
{
    std::vector<StripChannel> channels;
    const int wanted = std::clamp(QThread::idealThreadCount(), 1, MaxStrips);
    for (int i = 0; i < wanted; ++i) {
        int ends[2];
        // Only this process and the shell it hands the other end to reach the picture.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            break;
        StripChannel channel{UniqueFd(ends[0]), UniqueFd(ends[1]), {}};
        try {
            channel.picture = std::async(std::launch::async, decodeStrip, channel.ours.get());
        } catch (const std::system_error &) {
            break;
        }
        channels.push_back(std::move(channel));
    }
    if (channels.empty())
        throw ECaptureError::noPixelChannel(ShellName);
    return channels;
}

// Ends every strip's reading (what the shell wrote is still read; a strip it never
// wrote reads as empty) and waits for its decoder: no thread outlives the grab.
std::vector<codec::Bitmap> closeStripChannels(std::vector<StripChannel> &channels)
{
    std::vector<codec::Bitmap> pictures;
    std::exception_ptr failure;
    for (StripChannel &channel : channels) {
        channel.theirs = UniqueFd();
        shutdown(channel.ours.get(), SHUT_RD);
    }
    for (StripChannel &channel : channels) {
        try {
            pictures.push_back(channel.picture.get());
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    channels.clear();
    if (failure)
        std::rethrow_exception(failure);
    return pictures;
}

// The extension's a(iiii): each strip's x, y, width and height on the screen, in the
// order of the channels it wrote them to.
std::vector<QRect> stripRectsOf(const QVariant &value)
{
    std::vector<QRect> rects;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(iiii)")
        return rects;
    argument.beginArray();
    while (!argument.atEnd()) {
        int x = 0, y = 0, width = 0, height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        rects.emplace_back(x, y, width, height);
    }
    argument.endArray();
    return rects;
}

// The picture of `area`, of which the screen shows `shownRect` (the rest is black),
// from the strips decoded, placed by `rects`. The strips must cover `shownRect`
// exactly, each of its rectangle's size; a strip the shell did not place must be empty.
codec::Bitmap areaPicture(const std::vector<codec::Bitmap> &strips, const std::vector<QRect> &rects,
                          QRect shownRect, QRect area)
{
    if (!area.contains(shownRect) || rects.empty() || rects.size() > strips.size())
        throw ECaptureError::incompletePicture(ShellName);
    qint64 covered = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        if (i >= rects.size()) {
            if (!strips[i].empty())
                throw ECaptureError::incompletePicture(ShellName);
            continue;
        }
        const QRect &rect = rects[i];
        if (rect.isEmpty() || !shownRect.contains(rect) || strips[i].width != rect.width()
            || strips[i].height != rect.height())
            throw ECaptureError::incompletePicture(ShellName);
        for (size_t j = 0; j < i; ++j)
            if (rects[j].intersects(rect))
                throw ECaptureError::incompletePicture(ShellName);
        covered += qint64(rect.width()) * rect.height();
    }
    if (covered != qint64(shownRect.width()) * shownRect.height())
        throw ECaptureError::incompletePicture(ShellName);

    codec::Bitmap whole = shownRect == area ? newScreenBitmap(area.width(), area.height())
                                            : blackScreenBitmap(area.width(), area.height());
    for (size_t i = 0; i < rects.size(); ++i) {
        const QPoint at = rects[i].topLeft() - area.topLeft();
        for (int y = 0; y < rects[i].height(); ++y)
            std::memcpy(whole.row(at.y() + y) + size_t(at.x()) * 4, strips[i].row(y), size_t(rects[i].width()) * 4);
    }
    return whole;
}

} // namespace

std::string gnome::callFailure(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    if (name == u"org.freedesktop.DBus.Error.AccessDenied")
        return "q_snap の GNOME Shell 拡張機能は、一緒にインストールされた q_snap にだけ応えます。"
               "インストールされた q_snap を起動して取り込んでください";
    if (name == u"org.freedesktop.DBus.Error.ServiceUnknown" || name == u"org.freedesktop.DBus.Error.NameHasNoOwner"
        || name == u"org.freedesktop.DBus.Error.UnknownObject" || name == u"org.freedesktop.DBus.Error.UnknownMethod")
        return "q_snap の GNOME Shell 拡張機能が応えません。拡張機能を有効にして、もう一度取り込んでください";
    if (name == u"org.freedesktop.DBus.Error.NoReply" || name == u"org.freedesktop.DBus.Error.Timeout")
        return "GNOME Shell が応答しません。もう一度取り込み、続くときはデスクトップにログインし直してください";
    if (name == u"org.qsnap.Shell.Error.Busy")
        return "GNOME Shell がほかの操作でマウスを使っています。その操作を終えてから、もう一度取り込んでください";
    if (name == u"org.qsnap.Shell.Error.NoPick")
        return "GNOME Shell が選ばれたウィンドウを覚えていません。もう一度取り込んでください";
    return "GNOME Shell が思いがけないエラー (" + (name.isEmpty() ? std::string("名前なし") : name.toStdString())
           + ") を返しました。もう一度取り込み、続くときはデスクトップにログインし直してください";
}

GnomeDesktop::GnomeDesktop() : bus_(QDBusConnection::sessionBus()) {}

GnomeDesktop::~GnomeDesktop()
{
    cancelPick();
}

bool GnomeDesktop::available()
{
    return sessionBusHas(Service);
}

void GnomeDesktop::ShowApplicationMinimized()
{
    comeBack_ = ComeBack::AtOnce;
    const QDBusMessage reply = bus_.call(shellCall(QStringLiteral("HideWindows")), QDBus::BlockWithGui, WindowsTimeoutMs);
    awayByShell_ = reply.type() == QDBusMessage::ReplyMessage;
    if (!awayByShell_)
        WaylandDesktop::ShowApplicationMinimized();
}

void GnomeDesktop::ShowApplicationDefault()
{
    // After a press, one frame of the shell's shows our windows back and the new
    // capture window in them, not first the windows as they were.
    const ComeBack comeBack = std::exchange(comeBack_, ComeBack::AtOnce);
    if (!std::exchange(awayByShell_, false))
        return WaylandDesktop::ShowApplicationDefault();
    if (comeBack == ComeBack::ShellAwaitsFrame)
        return;
    // The call runs no events, so that nothing of ours is drawn before the shell waits
    // for it. An extension loaded before q_snap was updated (until the next login)
    // knows only ShowWindows.
    const auto shown = [this](const QString &method) {
        return bus_.call(shellCall(method), QDBus::Block, WindowsTimeoutMs).type() == QDBusMessage::ReplyMessage;
    };
    if ((comeBack == ComeBack::WithNextFrame && shown(QStringLiteral("ShowWindowsWithNextFrame")))
        || shown(QStringLiteral("ShowWindows")))
        return;
    WaylandDesktop::ShowApplicationDefault();
}

void GnomeDesktop::startPick()
{
    if (!bus_.isConnected())
        throw ECaptureError::noSessionBus(ShellName);
    call_ = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(shellCall(QStringLiteral("Pick")), PickTimeoutMs));
    QObject::connect(call_.get(), &QDBusPendingCallWatcher::finished, call_.get(),
                     [this](QDBusPendingCallWatcher *call) { answered(call); });
}

void GnomeDesktop::cancelPick()
{
    if (!call_)
        return;
    call_.reset();
    // The shell lets the desktop go; its answer to the pick is no longer awaited.
    bus_.send(shellCall(QStringLiteral("Cancel")));
}

void GnomeDesktop::answered(QDBusPendingCallWatcher *call)
{
    const QDBusMessage reply = call->reply();
    // Answered from inside the watcher's own signal: it goes once that returns.
    call_.release()->deleteLater();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == CancelledError)
            return pickCancelled();
        return pickFailed(std::make_exception_ptr(ECaptureError::pickFailed(ShellName, gnome::callFailure(reply))));
    }
    const QVariantMap pick = replyMap(reply);
    if (!pick.value(QStringLiteral("window")).toBool())
        return pickEnded(0);
    pickEnded(++pickedHandle_);
}

WindowHandle GnomeDesktop::PickedWindow()
{
    comeBack_ = ComeBack::WithNextFrame;
    return WaylandDesktop::PickedWindow();
}

codec::Bitmap GnomeDesktop::grabPicked(WindowHandle window)
{
    try {
        return grabFromShell(window);
    } catch (...) {
        // A failed grab brings no capture window.
        comeBack_ = ComeBack::AtOnce;
        throw;
    }
}

codec::Bitmap GnomeDesktop::grabFromShell(WindowHandle window)
{
    if (window == 0 || window != pickedHandle_)
        return {};
    std::vector<StripChannel> channels = openStripChannels();
    QDBusArgument ends;
    ends.beginArray(qMetaTypeId<QDBusUnixFileDescriptor>());
    for (const StripChannel &channel : channels)
        ends << QDBusUnixFileDescriptor(channel.theirs.get());
    ends.endArray();
    const QDBusMessage reply =
        bus_.call(shellCall(QStringLiteral("Grab"), {QVariant::fromValue(ends)}), QDBus::BlockWithGui, GrabTimeoutMs);
    std::vector<codec::Bitmap> strips;
    std::exception_ptr unreadable;
    try {
        strips = closeStripChannels(channels);
    } catch (...) {
        unreadable = std::current_exception();
    }
    // The shell's own account of a failure comes first: a strip broken off is its consequence.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw ECaptureError::grabFailed(ShellName, gnome::callFailure(reply));
    const QVariantMap answer = replyMap(reply);
    if (answer.value(QStringLiteral("windows-back-with-next-frame")).toBool())
        comeBack_ = ComeBack::ShellAwaitsFrame;
    if (unreadable)
        std::rethrow_exception(unreadable);
    const QRect area = rectOf(answer.value(QStringLiteral("area")));
    // The window closed during the pause.
    if (area.isEmpty())
        return {};
    const QRect shown = rectOf(answer.value(QStringLiteral("shown")));
    return shown.isEmpty() ? blackScreenBitmap(area.width(), area.height())
                           : areaPicture(strips, stripRectsOf(answer.value(QStringLiteral("parts"))), shown, area);
}

} // namespace qsnap
