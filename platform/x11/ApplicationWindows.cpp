/*
 * Takes the application's top-level windows off the screen and brings them back from the list
 * `putAway_`. `minimize` adds each window with its state, and `restore` replays the list and
 * empties it, so a repeated `minimize` before that adds only windows newly visible.
 */
#include "ApplicationWindows.h"

#include <QApplication>

#include <algorithm>
#include <string>

namespace qsnap::x11 {

ApplicationWindows::ApplicationWindows(xcb_connection_t *connection, int screenNumber)
    : connection_(connection),
      managerSelection_(internAtom(connection, "WM_S" + std::to_string(screenNumber)))
{
}

bool ApplicationWindows::windowManagerRunning() const
{
    // ICCCM: a window manager owns the WM_Sn selection of the screen it manages.
    const auto owner = fetch(xcb_get_selection_owner_reply, connection_,
                             xcb_get_selection_owner(connection_, managerSelection_));
    return owner && owner->owner != XCB_NONE;
}

void ApplicationWindows::minimize()
{
    const bool managed = windowManagerRunning();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        const bool known = std::any_of(putAway_.begin(), putAway_.end(),
                                       [window](const PutAway &entry) { return entry.window == window; });
        if (known)
            continue;
        // The state is read before the window is minimised, since showMinimized changes it.
        putAway_.push_back({window, window->windowState()});
        if (managed)
            window->showMinimized();
        else
            window->hide();
    }
}

void ApplicationWindows::restore(QWidget *main)
{
    for (const PutAway &entry : putAway_) {
        // The QPointer is null when the window was destroyed while put away.
        if (!entry.window)
            continue;
        // Full screen is tested first because a window can carry both flags, and it is the one
        // that shows.
        if (entry.state & Qt::WindowFullScreen)
            entry.window->showFullScreen();
        else if (entry.state & Qt::WindowMaximized)
            entry.window->showMaximized();
        else
            entry.window->showNormal();
    }
    putAway_.clear();
    // Comes last, so that `main` ends above the windows just shown.
    if (main) {
        main->raise();
        main->activateWindow();
    }
}

} // namespace qsnap::x11
