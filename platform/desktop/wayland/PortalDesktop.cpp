#include "desktop/wayland/PortalDesktop.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/ReceivedPicture.h"
#include "forms/Dialogs.h"
#include "system/SessionBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const QString folder = QFileInfo(path).canonicalPath();
    return folder == QFileInfo(QDir::tempPath()).canonicalFilePath() || folder == QStringLiteral("/tmp");
}

codec::Bitmap readPicture(const QVariantMap &results)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw ECaptureError::noPickedWindow(portal::Name);
    const QString path = uri.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path.toStdString());
    const QByteArray data = file.readAll();
    file.close();
    if (inTemporaryFolder(path))
        file.remove();
    return receivedPicture(data);
}

// Whether the portal's wlroots implementation runs on the bus: it serves the
// screenshots where it is installed beside the portal.
bool wlrootsChooser()
{
    return sessionBusHas(QStringLiteral("org.freedesktop.impl.portal.desktop.wlr"));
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

void PortalDesktop::ShowApplicationMinimized()
{
    // Said while q_snap is still on the screen, before the portal's own dialog.
    if (std::exchange(hint_, Hint::None) == Hint::GnomeExtension)
        ShowMessage(GnomeExtensionHint);
    WaylandDesktop::ShowApplicationMinimized();
}

void PortalDesktop::startPick()
{
    picture_ = {};
    auto request = std::make_unique<portal::Request>(
        [this](uint response, const QVariantMap &results) { answered(response, results); });
    request->screenshot();
    request_ = std::move(request);
}

void PortalDesktop::cancelPick()
{
    if (!request_)
        return;
    request_->close();
    request_.release()->deleteLater();
}

portal::Answer portal::readAnswer(uint response, const QVariantMap &results, bool wlrootsChooser,
                                  const QStringList &missing)
{
    using Kind = Answer::Kind;
    const auto failed = [](const ECaptureError &error) {
        return portal::Answer{Kind::Failed, std::make_exception_ptr(error)};
    };
    if (response == 0)
        return {Kind::Chosen, nullptr};
    if (response == 1)
        return {Kind::Cancelled, nullptr};
    const QString busError = results.value(portal::BusErrorKey).toString();
    if (busError == u"org.freedesktop.DBus.Error.ServiceUnknown" || busError == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return failed(ECaptureError::noPortal());
    if (busError == u"org.freedesktop.DBus.Error.UnknownMethod" || busError == u"org.freedesktop.DBus.Error.UnknownInterface"
        || busError == u"org.freedesktop.DBus.Error.UnknownObject")
        return failed(ECaptureError::noPortalScreenShot());
    if (busError == u"org.freedesktop.DBus.Error.Disconnected")
        return failed(ECaptureError::noSessionBus(portal::Name));
    if (response == 2 && busError.isEmpty() && wlrootsChooser) {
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
    portal::Answer answer;
    try {
        answer = portal::readAnswer(response, results, response == 2 && wlrootsChooser(), missingChooserPrograms());
        if (answer.kind == portal::Answer::Kind::Chosen)
            picture_ = readPicture(results);
    } catch (...) {
        answer = {portal::Answer::Kind::Failed, std::current_exception()};
    }
    switch (answer.kind) {
    case portal::Answer::Kind::Chosen: return pickEnded(Chosen);
    case portal::Answer::Kind::Cancelled: return pickCancelled();
    case portal::Answer::Kind::Failed: return pickFailed(answer.failure);
    }
}

codec::Bitmap PortalDesktop::grabPicked(WindowHandle window)
{
    if (window != Chosen)
        return {};
    return std::exchange(picture_, {});
}

} // namespace qsnap
