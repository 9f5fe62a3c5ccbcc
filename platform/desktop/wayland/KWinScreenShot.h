#pragma once
// KWin's screenshot service (org.kde.KWin.ScreenShot2): each capture call carries the
// writing end of a pipe; the reply describes the raw image, whose rows KWin then
// writes into the pipe.
#include "codec/Bitmap.h"
#include "system/UniqueFd.h"

#include <QDBusMessage>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace qsnap::kwin {

// A capture call and the pipe its pixels come through.
struct ScreenShotCall {
    QDBusMessage message;
    UniqueFd pixels; // the reading end
};

// Throws qsnap::Exception when no pipe can be made.
ScreenShotCall captureAreaCall(QRect area);
ScreenShotCall captureWindowCall(const QString &uuid);
// Window kind: the next press picks the window.
ScreenShotCall captureInteractiveCall();

// A picture KWin sent, in device pixels, as a screen bitmap: translucent pixels (a
// window's rounded corners, its shadow) as over black.
struct ScreenShot {
    codec::Bitmap picture;
    double scale = 1;
};

// Reads the image the reply `metadata` describes from `pixels`. A window captured
// with its shadow is cut to `frame` (logical pixels), found where its opaque edges
// begin. Throws qsnap::Exception when the image is not complete, EOutOfResources when
// it is too large.
ScreenShot readScreenShot(const QVariantMap &metadata, const UniqueFd &pixels, std::optional<QSizeF> frame = {});

// What a refused or failed call means for the user and what to do, for the error report.
QString callFailure(const QDBusMessage &reply);

// KWin's error names. Its screenshot service: q_snap not authorised, a window, area
// or screen that is not there, the interactive capture called off.
inline const QString NotAuthorizedError = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");
inline const QString InvalidWindowError = QStringLiteral("org.kde.KWin.ScreenShot2.Error.InvalidWindow");
inline const QString InvalidAreaError = QStringLiteral("org.kde.KWin.ScreenShot2.Error.InvalidArea");
inline const QString InvalidScreenError = QStringLiteral("org.kde.KWin.ScreenShot2.Error.InvalidScreen");
inline const QString CancelledError = QStringLiteral("org.kde.KWin.ScreenShot2.Error.Cancelled");
// Its window pick (queryWindowInfo): called off (Escape, the right button), or a press
// on a window KWin does not manage.
inline const QString PickCancelledError = QStringLiteral("org.kde.KWin.Error.UserCancel");
inline const QString UnmanagedWindowError = QStringLiteral("org.kde.KWin.Error.InvalidWindow");

} // namespace qsnap::kwin
