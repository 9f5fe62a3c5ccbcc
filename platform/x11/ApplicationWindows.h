#pragma once
// Minimising and restoring the whole application: every visible top-level window
// of ours leaves the screen together and comes back in the state it had.
#include "XcbSupport.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace qsnap::x11 {

class ApplicationWindows {
public:
    ApplicationWindows(xcb_connection_t *connection, int screenNumber);

    // Iconifies each visible top-level window through the window manager, or unmaps
    // it when no window manager runs. Windows already put away stay recorded as they
    // were first found.
    void minimize();
    // Shows each window put away again in its earlier state and activates `main`.
    void restore(QWidget *main);

private:
    bool windowManagerRunning() const;

    struct PutAway {
        QPointer<QWidget> window;
        Qt::WindowStates state;
    };
    xcb_connection_t *connection_;
    xcb_atom_t managerSelection_;
    std::vector<PutAway> putAway_;
};

} // namespace qsnap::x11
