#include "forms/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace qsnap {

void activateWindow(QWidget *window)
{
    // Qt 6.4's xdg-shell activation asks the focused window's platform window for its
    // surface without checking it has one, and Qt can count a window as focused after
    // its platform window has gone (the compositor's focus is delivered late): the
    // request would crash q_snap then.
    if (const QWindow *focused = QGuiApplication::focusWindow(); focused && !focused->handle())
        return;
    window->activateWindow();
}

} // namespace qsnap
