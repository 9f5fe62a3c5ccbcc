/*
 * Takes a picture through the desktop portal, where choosing and capturing are one step: the
 * answer to the pick already names the finished picture file. startPick() sends the request, and
 * answered() later sorts the response with readPortalAnswer(), loads the file into picture_ and
 * ends the pick as chosen, cancelled or failed. grabPicked() then moves picture_ out, so one pick
 * yields one picture. request_ is held from startPick() until the answer or cancelPick().
 */
#include "PortalDesktop.h"

#include "Dialogs.h"
#include "CaptureError.h"
#include "SessionBus.h"
#include "wayland/ScreenImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace qsnap {

namespace {

// The one window a pick can name: the picture the portal returned.
constexpr WindowHandle Chosen = 1;

// Whether the portal left the file where nobody keeps files (its own temporary
// place); one in the user's pictures folder stays.
bool inTemporaryFolder(const QString &path)
{
    // Canonical paths make a symlinked temporary folder compare equal. /tmp is tested as well
    // because tempPath() follows our own TMPDIR, which the portal need not share.
    const QString folder = QFileInfo(path).canonicalPath();
    return folder == QFileInfo(QDir::tempPath()).canonicalFilePath() || folder == QStringLiteral("/tmp");
}

codec::Bitmap readPicture(const QVariantMap &results)
{
    // A missing "uri" gives an empty URL, which is not a local file, so it ends in the exception
    // below.
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw ECaptureError::noPickedWindow(PortalName);
    const QString path = uri.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path.toStdString());
    // The bytes are in memory before the file goes, so a temporary file is removed even when
    // decoding them fails.
    const QByteArray data = file.readAll();
    file.close();
    if (inTemporaryFolder(path))
        file.remove();
    return screenBitmap(data);
}

// Whether the portal's wlroots implementation runs on the bus: it serves the
// screenshots where it is installed beside the portal.
bool wlrootsChooser()
{
    return SessionBusHas(QStringLiteral("org.freedesktop.impl.portal.desktop.wlr"));
}

QStringList missingChooserPrograms()
{
    QStringList missing;
    for (const QString &program : {QStringLiteral("grim"), QStringLiteral("slurp")})
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

const QString GnomeExtensionHint = QStringLiteral(
    "GNOME では、q_snap の GNOME Shell 拡張機能を有効にすると、ウィンドウをマウスの一押しで取り込めます。"
    "q_snap をインストールした後に一度ログインし直し、「拡張機能」アプリか次のコマンドで有効にしてください。\n"
    "gnome-extensions enable q_snap@example.org\n"
    "それまでは、デスクトップ ポータルの画面で取り込むものを選んでください。");

} // namespace

// The exchange resets hint_ to None, so a hint once set is shown a single time.
void PortalDesktop::ShowApplicationMinimized()
{
    // Said while q_snap is still on the screen, before the portal's own dialog.
    if (std::exchange(hint_, Hint::None) == Hint::GnomeExtension)
        ShowMessage(GnomeExtensionHint);
    WaylandDesktop::ShowApplicationMinimized();
}

void PortalDesktop::startPick()
{
    // Dropped first, so that a failed pick cannot leave the previous picture to be grabbed.
    picture_ = {};
    auto request = std::make_unique<PortalRequest>(
        [this](uint response, const QVariantMap &results) { answered(response, results); });
    request->screenshot();
    request_ = std::move(request);
}

// Does nothing when no request is pending. release() empties request_ at once, while the object
// itself is destroyed later from the event loop.
void PortalDesktop::cancelPick()
{
    if (!request_)
        return;
    request_->close();
    request_.release()->deleteLater();
}

// The order decides: responses 0 and 1 settle it, then known bus errors, then the wlroots case.
// For example, response 2 without a bus error, with the chooser running and only slurp missing,
// gives noPicker("slurp"); without the chooser it gives portalFailed().
PortalAnswer readPortalAnswer(uint response, const QVariantMap &results, bool wlrootsChooser,
                              const QStringList &missing)
{
    using Kind = PortalAnswer::Kind;
    const auto failed = [](const ECaptureError &error) {
        return PortalAnswer{Kind::Failed, std::make_exception_ptr(error)};
    };
    if (response == 0)
        return {Kind::Chosen, nullptr};
    if (response == 1)
        return {Kind::Cancelled, nullptr};
    const QString busError = results.value(BusErrorKey).toString();
    if (busError == u"org.freedesktop.DBus.Error.ServiceUnknown" || busError == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return failed(ECaptureError::noPortal());
    if (busError == u"org.freedesktop.DBus.Error.UnknownMethod" || busError == u"org.freedesktop.DBus.Error.UnknownInterface"
        || busError == u"org.freedesktop.DBus.Error.UnknownObject")
        return failed(ECaptureError::noPortalScreenShot());
    if (busError == u"org.freedesktop.DBus.Error.Disconnected")
        return failed(ECaptureError::noSessionBus(PortalName));
    if (response == 2 && busError.isEmpty() && wlrootsChooser) {
        // Both missing must be tested first, or the slurp test would hide that grim is absent too.
        if (missing.size() == 2)
            return failed(ECaptureError::noPickerNorScreenReader("slurp", "grim"));
        if (missing.contains(u"slurp"))
            return failed(ECaptureError::noPicker("slurp"));
        if (missing.contains(u"grim"))
            return failed(ECaptureError::noScreenReader("grim"));
        // With both installed, the chooser ends without a picture only when slurp's
        // selection is called off.
        return {Kind::Cancelled, nullptr};
    }
    return failed(ECaptureError::portalFailed());
}

void PortalDesktop::answered(uint response, const QVariantMap &results)
{
    // Answered from inside the request's own signal: it goes once that returns.
    if (request_)
        request_.release()->deleteLater();
    PortalAnswer answer;
    try {
        // The bus is asked for the chooser only on response 2. Reading the picture inside the try
        // turns its exceptions into a failed pick.
        answer = readPortalAnswer(response, results, response == 2 && wlrootsChooser(), missingChooserPrograms());
        if (answer.kind == PortalAnswer::Kind::Chosen)
            picture_ = readPicture(results);
    } catch (...) {
        answer = {PortalAnswer::Kind::Failed, std::current_exception()};
    }
    switch (answer.kind) {
    case PortalAnswer::Kind::Chosen: return pickEnded(Chosen);
    case PortalAnswer::Kind::Cancelled: return pickCancelled();
    case PortalAnswer::Kind::Failed: return pickFailed(answer.failure);
    }
}

WindowPicture PortalDesktop::grabPicked(WindowHandle window)
{
    if (window != Chosen || picture_.empty())
        return {};
    WindowPicture grabbed;
    // The size is read before the move below takes the bitmap away.
    grabbed.rect = QRect(0, 0, picture_.width, picture_.height);
    grabbed.picture = std::move(picture_);
    // A moved-from bitmap need not be empty; the reset makes a second grab return nothing.
    picture_ = {};
    const QScreen *screen = QGuiApplication::primaryScreen();
    grabbed.scale = screen ? screen->devicePixelRatio() : 1;
    return grabbed;
}

} // namespace qsnap
