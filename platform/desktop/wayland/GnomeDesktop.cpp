#include "desktop/wayland/GnomeDesktop.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/PngRows.h"
#include "picture/ScreenBitmap.h"
#include "system/SessionBus.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QScopeGuard>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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

// Memory only this process and the shell it is handed to can reach.
int pictureMemory()
{
    const int fd = memfd_create("q_snap-picture", MFD_CLOEXEC);
    if (fd < 0)
        throw ECaptureError::noPixelChannel(ShellName);
    return fd;
}

QByteArray readAll(int fd)
{
    QByteArray data;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t count = pread(fd, chunk, sizeof chunk, at);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw ECaptureError::grabFailed(ShellName, std::strerror(errno));
        if (count == 0)
            return data;
        data.append(chunk, count);
        at += count;
    }
}

// One PNG strip of the picture: where it lies on the screen, and where its PNG lies in
// the memory the shell wrote.
struct Strip {
    QRect rect;
    qulonglong offset = 0;
    qulonglong length = 0;
};

// The extension's a(iiiitt): x, y, width, height, offset, length.
std::vector<Strip> stripsOf(const QVariant &value)
{
    std::vector<Strip> strips;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(iiiitt)")
        return strips;
    argument.beginArray();
    while (!argument.atEnd()) {
        int x = 0, y = 0, width = 0, height = 0;
        Strip strip;
        argument.beginStructure();
        argument >> x >> y >> width >> height >> strip.offset >> strip.length;
        argument.endStructure();
        strip.rect = QRect(x, y, width, height);
        strips.push_back(strip);
    }
    argument.endArray();
    return strips;
}

// Decodes one strip into its rows of `whole`, the picture of `area`.
void decodeStrip(const QByteArray &data, const Strip &strip, QRect area, codec::Bitmap &whole)
{
    decodePngInto(reinterpret_cast<const uint8_t *>(data.constData()) + strip.offset, size_t(strip.length),
                  strip.rect.translated(-area.topLeft()), whole, ShellName);
}

// The picture of `area`, of which the screen shows `shownRect` (the rest is black),
// from the strips the shell wrote into `data`, each decoded on a thread of its own:
// decoding is most of q_snap's part of a grab. The strips must cover `shownRect`
// exactly, each within the data.
codec::Bitmap areaPicture(const QByteArray &data, const std::vector<Strip> &strips, QRect shownRect, QRect area)
{
    if (!area.contains(shownRect))
        throw ECaptureError::incompletePicture(ShellName);
    qint64 covered = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        const Strip &strip = strips[i];
        if (strip.rect.isEmpty() || !shownRect.contains(strip.rect) || strip.length == 0
            || strip.offset > qulonglong(data.size()) || strip.length > qulonglong(data.size()) - strip.offset)
            throw ECaptureError::incompletePicture(ShellName);
        for (size_t j = 0; j < i; ++j)
            if (strips[j].rect.intersects(strip.rect))
                throw ECaptureError::incompletePicture(ShellName);
        covered += qint64(strip.rect.width()) * strip.rect.height();
    }
    if (strips.empty() || covered != qint64(shownRect.width()) * shownRect.height())
        throw ECaptureError::incompletePicture(ShellName);

    codec::Bitmap whole = shownRect == area ? newScreenBitmap(area.width(), area.height())
                                            : blackScreenBitmap(area.width(), area.height());
    std::vector<std::future<void>> others;
    std::exception_ptr failure;
    try {
        for (size_t i = 1; i < strips.size(); ++i)
            others.push_back(std::async(std::launch::async,
                                        [&, i] { decodeStrip(data, strips[i], area, whole); }));
    } catch (const std::system_error &) {
        // No thread to be had: the rest are decoded here.
        for (size_t i = others.size() + 1; i < strips.size(); ++i)
            others.push_back(std::async(std::launch::deferred,
                                        [&, i] { decodeStrip(data, strips[i], area, whole); }));
    }
    try {
        decodeStrip(data, strips.front(), area, whole);
    } catch (...) {
        failure = std::current_exception();
    }
    // Every thread is waited for before the picture or the data go.
    for (std::future<void> &other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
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
    const QDBusMessage reply = bus_.call(shellCall(QStringLiteral("HideWindows")), QDBus::BlockWithGui, WindowsTimeoutMs);
    awayByShell_ = reply.type() == QDBusMessage::ReplyMessage;
    if (!awayByShell_)
        WaylandDesktop::ShowApplicationMinimized();
}

void GnomeDesktop::ShowApplicationDefault()
{
    if (std::exchange(awayByShell_, false)
        && bus_.call(shellCall(QStringLiteral("ShowWindows")), QDBus::BlockWithGui, WindowsTimeoutMs).type()
               == QDBusMessage::ReplyMessage)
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

codec::Bitmap GnomeDesktop::grabPicked(WindowHandle window)
{
    if (window == 0 || window != pickedHandle_)
        return {};
    const int memory = pictureMemory();
    const auto closeMemory = qScopeGuard([memory] { close(memory); });
    const QDBusMessage reply = bus_.call(shellCall(QStringLiteral("Grab"), {QVariant::fromValue(QDBusUnixFileDescriptor(memory))}),
                                         QDBus::BlockWithGui, GrabTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw ECaptureError::grabFailed(ShellName, gnome::callFailure(reply));
    const QVariantMap answer = replyMap(reply);
    const QRect area = rectOf(answer.value(QStringLiteral("area")));
    // The window closed during the pause.
    if (area.isEmpty())
        return {};
    const QRect shown = rectOf(answer.value(QStringLiteral("shown")));
    return shown.isEmpty() ? blackScreenBitmap(area.width(), area.height())
                           : areaPicture(readAll(memory), stripsOf(answer.value(QStringLiteral("parts"))), shown, area);
}

} // namespace qsnap
