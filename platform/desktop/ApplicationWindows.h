#pragma once
// Minimising and restoring the whole application: every visible top-level window
// of ours leaves the screen together and comes back in the state it had.
#include <QPointer>
#include <QWidget>

#include <vector>

namespace qsnap {

class ApplicationWindows {
public:
    // Puts each visible top-level window away: iconified through the window
    // manager, or hidden where nobody would show an icon again (no window manager
    // on X; on Wayland a client cannot take its window out of the minimised state).
    // Windows already put away stay recorded as they were first found.
    void putAway(bool iconify);
    // Shows each window put away again in its earlier state and activates `main`.
    void restore(QWidget *main);
    // The windows put away and not yet restored.
    std::vector<QWidget *> windows() const;
    // Our top-level windows on the screen that leave it with the application: not a
    // menu, a tooltip or the desktop.
    static QWidgetList shown();

private:
    struct PutAway {
        QPointer<QWidget> window;
        Qt::WindowStates state;
    };
    std::vector<PutAway> putAway_;
};

} // namespace qsnap
