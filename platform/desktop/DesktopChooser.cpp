#include "desktop/DesktopChooser.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/GnomeDesktop.h"
#include "desktop/wayland/KWinDesktop.h"
#include "desktop/wayland/PortalDesktop.h"
#include "desktop/wayland/SwayDesktop.h"
#include "desktop/x11/X11Desktop.h"
#include "system/SessionBus.h"

#include <QByteArray>

namespace qsnap {

namespace {

// The desktop family of this session. A Wayland session is served by its own
// compositor even when Qt talks to XWayland: the X server there sees only X clients.
QByteArray sessionDesktop()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "x11";
    if (sessionBusHas(QStringLiteral("org.kde.KWin")))
        return "kwin";
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return "sway";
    if (GnomeDesktop::available())
        return "gnome";
    return "portal";
}

// GNOME names itself last in a list such as "ubuntu:GNOME".
bool gnomeSession()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

// `chosen`: the session chose it, not the user (who needs no hint of another way).
std::unique_ptr<DesktopServices> servicesFor(const QByteArray &desktop, bool chosen)
{
    if (desktop == "x11")
        return std::make_unique<X11Desktop>();
    if (desktop == "kwin")
        return std::make_unique<KWinDesktop>();
    if (desktop == "sway")
        return std::make_unique<SwayDesktop>();
    if (desktop == "gnome")
        return std::make_unique<GnomeDesktop>();
    if (desktop == "portal")
        return std::make_unique<PortalDesktop>(chosen && gnomeSession() ? PortalDesktop::Hint::GnomeExtension
                                                                         : PortalDesktop::Hint::None);
    throw ECaptureError::unknownDesktop(desktop.toStdString());
}

} // namespace

std::unique_ptr<DesktopServices> chooseDesktop()
{
    const QByteArray forced = qgetenv("QSNAP_DESKTOP").toLower();
    return forced.isEmpty() ? servicesFor(sessionDesktop(), true) : servicesFor(forced, false);
}

} // namespace qsnap
