#pragma once
// The windows sway shows, read from its layout tree (get_tree), and the boxes a
// press chooses among. Coordinates are the outputs' logical ones, as sway gives them.
#include "desktop/DesktopServices.h"

#include <QJsonDocument>
#include <QRect>

#include <optional>
#include <vector>

namespace qsnap::sway {

struct View {
    qint64 id = 0;
    // The whole window: title bar (or tab) and borders included.
    QRect frame;
    // What the client draws.
    QRect client;
    // Device pixels per logical pixel of the output the window is on.
    double scale = 1;
    qint64 pid = 0;
};

struct Tree {
    // Every output in use.
    std::vector<QRect> outputs;
    // The views on screen, from the bottom of the stack to the top.
    std::vector<View> views;

    const View *view(qint64 id) const;
};

Tree parseTree(const QJsonDocument &document);

// Where a window of ours is, to put it back there after a capture.
struct Placement {
    qint64 id = 0;
    QString workspace;
    bool floating = false;
    bool focused = false;
    // The container with its title bar, where sway's "move position" places it.
    QRect rect;
};
// The windows of process `pid` on the screen.
std::vector<Placement> shownWindowsOf(const QJsonDocument &document, qint64 pid);

// The window handle of a view's frame or client: sway's container id, with which
// part was picked.
WindowHandle handleOf(qint64 id, bool frame);
qint64 viewIdOf(WindowHandle handle);
bool isFrame(WindowHandle handle);

// A rectangle the press may land in, and what it picks there (0: no window).
struct PickBox {
    QRect rect;
    WindowHandle window = 0;
};
// Boxes such that the smallest one holding a point (the later one of equal size)
// names what shows there: the client inside it, the frame on its title bar and
// borders, nothing on the bare desktop. Views of the process `ownPid` (q_snap
// itself, on its way off the screen) are left out.
std::vector<PickBox> pickBoxes(const Tree &tree, qint64 ownPid);

} // namespace qsnap::sway
