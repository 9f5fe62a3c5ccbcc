#include "desktop/ApplicationWindows.h"

#include "forms/WindowActivation.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>

namespace qsnap {

void ApplicationWindows::putAway()
{
    for (QWidget *window : shown()) {
        const bool known = std::any_of(putAway_.begin(), putAway_.end(),
                                       [window](const PutAway &entry) { return entry.window == window; });
        if (known)
            continue;
        putAway_.push_back({window, window->windowState(), window->normalGeometry()});
        window->hide();
    }
}

void ApplicationWindows::restore(QWidget *main)
{
    // `main` last: a window manager gives the focus to the window it maps last, and the
    // activation below may reach it before the others are mapped.
    std::stable_partition(putAway_.begin(), putAway_.end(),
                          [main](const PutAway &entry) { return entry.window != main; });
    for (const PutAway &entry : putAway_) {
        if (!entry.window)
            continue;
        // Shown again, the window is new to a window manager, which places a new
        // window where it likes unless its program gives the place (USPosition). The
        // place it is given is where the window manager left it on withdrawing it,
        // which is where it was on the screen: Qt takes a place as given even when it
        // is the one the window has (without moving it), where the widget would
        // ignore it and forget a maximised state. A maximised or full-screen window
        // gets its normal place and size, for when it is made normal again.
        QWindow *handle = entry.window->windowHandle();
        const bool normal = !(entry.state & (Qt::WindowMaximized | Qt::WindowFullScreen));
        if (handle)
            handle->setGeometry(normal ? handle->geometry() : entry.normalGeometry);
        entry.window->setWindowState(entry.state);
        entry.window->show();
    }
    putAway_.clear();
    if (main) {
        main->raise();
        activateWindow(main);
    }
}

QWidgetList ApplicationWindows::shown()
{
    QWidgetList found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            found.append(window);
    }
    return found;
}

} // namespace qsnap
