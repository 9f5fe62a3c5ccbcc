#pragma once
// Minimising and restoring the whole application: every visible top-level window
// of ours leaves the screen together and comes back where and as it was.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace qsnap {

class ApplicationWindows {
public:
    // Hides each visible top-level window, noting its state. Hidden rather than
    // iconified: a window manager may animate an iconified window back (openbox moves
    // it up from the bottom of the screen for 0.15 s, while a click there lands on
    // whatever is under it), and on Wayland a client cannot take its window out of the
    // minimised state. Windows already put away stay recorded as they were first found.
    void putAway();
    // Shows each window put away again at its place, size and state, and activates
    // `main`.
    void restore(QWidget *main);
    // Our top-level windows on the screen that leave it with the application: not a
    // menu, a tooltip or the desktop.
    static QWidgetList shown();

private:
    struct PutAway {
        QPointer<QWidget> window;
        Qt::WindowStates state;
        // Its size and place when neither maximised nor full screen.
        QRect normalGeometry;
    };
    std::vector<PutAway> putAway_;
};

} // namespace qsnap
