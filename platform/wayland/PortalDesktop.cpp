#include "PortalDesktop.h"

#include "Exceptions.h"
#include "wayland/ScreenImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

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
        throw ECaptureError::noPickedWindow(PortalName);
    const QString path = uri.toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path.toStdString());
    const QByteArray data = file.readAll();
    file.close();
    if (inTemporaryFolder(path))
        file.remove();
    return screenBitmap(data);
}

} // namespace

void PortalDesktop::startPick()
{
    picture_ = {};
    auto request = std::make_unique<PortalRequest>(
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

void PortalDesktop::answered(uint response, const QVariantMap &results)
{
    // Answered from inside the request's own signal: it goes once that returns.
    if (request_)
        request_.release()->deleteLater();
    if (response == 1)
        return pickEnded(0);
    try {
        if (response != 0)
            throw ECaptureError::pickFailed(
                PortalName, "応答 " + std::to_string(response)
                                + (results.contains(QStringLiteral("error"))
                                       ? " (" + results.value(QStringLiteral("error")).toString().toStdString() + ")"
                                       : std::string()));
        picture_ = readPicture(results);
    } catch (...) {
        return pickFailed(std::current_exception());
    }
    pickEnded(Chosen);
}

WindowPicture PortalDesktop::grabPicked(WindowHandle window)
{
    if (window != Chosen || picture_.empty())
        return {};
    WindowPicture grabbed;
    grabbed.rect = QRect(0, 0, picture_.width, picture_.height);
    grabbed.picture = std::move(picture_);
    picture_ = {};
    const QScreen *screen = QGuiApplication::primaryScreen();
    grabbed.scale = screen ? screen->devicePixelRatio() : 1;
    return grabbed;
}

} // namespace qsnap
