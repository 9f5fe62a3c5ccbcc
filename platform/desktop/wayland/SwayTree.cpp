#include "desktop/wayland/SwayTree.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegion>

#include <algorithm>
#include <limits>

namespace qsnap::sway {

namespace {

QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect[u"x"].toInt(), rect[u"y"].toInt(), rect[u"width"].toInt(), rect[u"height"].toInt());
}

// What a node's children need of it.
struct Parent {
    // Where sway places the node, title bar included: its children's decoration
    // rectangles are relative to this.
    QPoint origin;
    QString layout;
    qsizetype children = 0;
    double scale = 1;
    // Painting order of the views below: tiled 0, each floating window above the
    // previous one, fullscreen above all.
    int layer = 0;
};

constexpr int FullscreenLayer = std::numeric_limits<int>::max();

struct Walker {
    Tree tree;
    std::vector<std::pair<int, View>> layered;

    void walk(const QJsonObject &node, const Parent &parent)
    {
        const QString type = node[u"type"].toString();
        const QRect rect = rectOf(node[u"rect"]);
        Parent self{rect.topLeft(), node[u"layout"].toString(), 0, parent.scale, parent.layer};
        if (type == u"output") {
            // sway's scratchpad lives on an output of its own that is never shown.
            if (node[u"name"].toString().startsWith(u"__"))
                return;
            tree.outputs.push_back(rect);
            self.scale = node[u"scale"].toDouble(1);
        } else if (type == u"con" || type == u"floating_con") {
            const QRect deco = rectOf(node[u"deco_rect"]);
            // A stacked parent draws every sibling's title above each of them.
            const qsizetype titles = parent.layout == u"stacked" ? parent.children : 1;
            self.origin = QPoint(rect.x(), rect.y() - int(deco.height() * titles));
            if (node[u"fullscreen_mode"].toInt() != 0)
                self.layer = FullscreenLayer;
            if (node.contains(u"pid") && node[u"visible"].toBool()) {
                const QRect title = deco.isEmpty() ? QRect() : deco.translated(parent.origin);
                const QRect content = rectOf(node[u"window_rect"]).translated(rect.topLeft());
                layered.emplace_back(self.layer, View{node[u"id"].toInteger(), rect | title, content, self.scale,
                                                      node[u"pid"].toInteger()});
            }
        }
        const QJsonArray tiled = node[u"nodes"].toArray();
        self.children = tiled.size();
        for (const QJsonValue &child : tiled)
            walk(child.toObject(), self);
        const QJsonArray floating = node[u"floating_nodes"].toArray();
        for (qsizetype i = 0; i < floating.size(); ++i) {
            Parent above = self;
            above.children = floating.size();
            above.layout.clear();
            if (above.layer != FullscreenLayer)
                above.layer = int(i) + 1;
            walk(floating[i].toObject(), above);
        }
    }
};

} // namespace

const View *Tree::view(qint64 id) const
{
    const auto found = std::find_if(views.begin(), views.end(), [id](const View &view) { return view.id == id; });
    return found == views.end() ? nullptr : &*found;
}

Tree parseTree(const QJsonDocument &document)
{
    Walker walker;
    walker.walk(document.object(), Parent{});
    std::stable_sort(walker.layered.begin(), walker.layered.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[layer, view] : walker.layered)
        walker.tree.views.push_back(view);
    return walker.tree;
}

namespace {

void findShown(const QJsonObject &node, const QString &workspace, bool floating, qint64 pid,
               std::vector<Placement> &found)
{
    const QString name = node[u"type"].toString() == u"workspace" ? node[u"name"].toString() : workspace;
    if (node.contains(u"pid") && node[u"pid"].toInteger() == pid && node[u"visible"].toBool()) {
        // The title bar sits above the rectangle sway reports; a window's place includes it.
        const int title = rectOf(node[u"deco_rect"]).height();
        found.push_back({node[u"id"].toInteger(), name, floating, node[u"focused"].toBool(),
                         rectOf(node[u"rect"]).adjusted(0, -title, 0, 0)});
    }
    for (const QJsonValue &child : node[u"nodes"].toArray())
        findShown(child.toObject(), name, floating, pid, found);
    for (const QJsonValue &child : node[u"floating_nodes"].toArray())
        findShown(child.toObject(), name, true, pid, found);
}

} // namespace

std::vector<Placement> shownWindowsOf(const QJsonDocument &document, qint64 pid)
{
    std::vector<Placement> found;
    findShown(document.object(), QString(), false, pid, found);
    return found;
}

WindowHandle handleOf(qint64 id, bool frame)
{
    return WindowHandle(id) << 1 | WindowHandle(frame);
}

qint64 viewIdOf(WindowHandle handle)
{
    return qint64(handle >> 1);
}

bool isFrame(WindowHandle handle)
{
    return handle & 1;
}

std::vector<PickBox> pickBoxes(const Tree &tree, qint64 ownPid)
{
    std::vector<PickBox> boxes;
    // The bare desktop first: a window as large as its output wins the tie.
    for (const QRect &output : tree.outputs)
        boxes.push_back({output, 0});
    QRegion covered;
    for (auto view = tree.views.rbegin(); view != tree.views.rend(); ++view) {
        if (view->pid == ownPid)
            continue;
        const QRegion shown = QRegion(view->frame) - covered;
        covered += view->frame;
        const WindowHandle frame = handleOf(view->id, true);
        const WindowHandle client = handleOf(view->id, false);
        if (shown == QRegion(view->frame)) {
            // Uncovered: the client box inside the frame box, the smaller one winning.
            if (view->frame != view->client)
                boxes.push_back({view->frame, frame});
            boxes.push_back({view->client, client});
            continue;
        }
        // Partly under windows above: boxes of its own that overlap nothing else.
        for (const QRect &piece : shown - view->client)
            boxes.push_back({piece, frame});
        for (const QRect &piece : shown & view->client)
            boxes.push_back({piece, client});
    }
    return boxes;
}

} // namespace qsnap::sway
