// GLib's headers use `signals` as a name, which Qt defines as a keyword: they come
// before any Qt header.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "system/XdgRegistry.h"

#include <memory>

namespace qsnap {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GAppInfo, GObjectUnref>;

const QString CommandSuffix = QStringLiteral("\\shell\\open\\command");

// A handler that runs in a terminal (Debian registers vim for HTML where no browser
// is installed) shows nothing when started without one: it is no handler for us.
bool asksForTerminal(GAppInfo *app)
{
    return G_IS_DESKTOP_APP_INFO(app) && g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "Terminal");
}

std::optional<QString> defaultApplicationFor(const QString &extension)
{
    const QByteArray fileName = QByteArray("file") + extension.toUtf8();
    gboolean uncertain = FALSE;
    std::unique_ptr<gchar, decltype(&g_free)> contentType(
        g_content_type_guess(fileName.constData(), nullptr, 0, &uncertain), g_free);
    if (!contentType)
        return std::nullopt;
    AppInfo app(g_app_info_get_default_for_type(contentType.get(), FALSE));
    const char *id = app ? g_app_info_get_id(app.get()) : nullptr;
    if (!id || asksForTerminal(app.get()))
        return std::nullopt;
    return QString::fromUtf8(id);
}

std::optional<QString> openCommandOf(const QString &desktopId)
{
    AppInfo app(G_APP_INFO(g_desktop_app_info_new(desktopId.toUtf8().constData())));
    if (!app)
        return std::nullopt;
    return QString::fromUtf8(g_app_info_get_commandline(app.get()));
}

} // namespace

std::optional<QString> readClassesRootDefault(const QString &subKey)
{
    // Registry key names ignore case.
    if (subKey.endsWith(CommandSuffix, Qt::CaseInsensitive))
        return openCommandOf(subKey.chopped(CommandSuffix.size()));
    if (subKey.size() > 1 && subKey.startsWith(u'.') && !subKey.contains(u'\\'))
        return defaultApplicationFor(subKey);
    return std::nullopt;
}

} // namespace qsnap
