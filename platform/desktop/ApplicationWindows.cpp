#include "desktop/ApplicationWindows.h"

#include "forms/WindowActivation.h"

#include <QApplication>

#include <algorithm>

namespace qsnap {

void ApplicationWindows::putAway(bool iconify)
{
    for (QWidget *window : shown()) {
        const bool known = std::any_of(putAway_.begin(), putAway_.end(),
                                       [window](const PutAway &entry) { return entry.window == window; });
        if (known)
            continue;
        putAway_.push_back({window, window->windowState()});
        if (iconify)
            window->showMinimized();
        else
            window->hide();
    }
}

void ApplicationWindows::restore(QWidget *main)
{
    for (const PutAway &entry : putAway_) {
        if (!entry.window)
            continue;
        if (entry.state & Qt::WindowFullScreen)
            entry.window->showFullScreen();
        else if (entry.state & Qt::WindowMaximized)
            entry.window->showMaximized();
        else
            entry.window->showNormal();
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

std::vector<QWidget *> ApplicationWindows::windows() const
{
    std::vector<QWidget *> found;
    for (const PutAway &entry : putAway_)
        if (entry.window)
            found.push_back(entry.window);
    return found;
}

} // namespace qsnap
