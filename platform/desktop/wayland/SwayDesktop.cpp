#include "desktop/wayland/SwayDesktop.h"

#include "codec/Exceptions.h"
#include "desktop/wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace qsnap {

namespace {

// How long our windows may take to leave the screen before the pick goes on anyway.
constexpr int LeaveTimeoutMs = 1000;
constexpr int LeaveCheckMs = 10;

sway::Tree currentTree()
{
    return sway::parseTree(sway::request(sway::Request::GetTree));
}

bool showsOwnWindow(const sway::Tree &tree)
{
    const qint64 own = QCoreApplication::applicationPid();
    return std::any_of(tree.views.begin(), tree.views.end(), [own](const sway::View &view) { return view.pid == own; });
}

// Where our windows wait during a capture: a workspace no output shows.
const QString AwayWorkspace = QStringLiteral("q_snap-capture");

QString quoted(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// Runs sway commands; true when each of them succeeded.
bool runCommands(const QStringList &commands)
{
    const QJsonDocument reply = sway::request(sway::Request::RunCommand, commands.join(QStringLiteral("; ")).toUtf8());
    const QJsonArray results = reply.array();
    return results.size() == commands.size() && std::all_of(results.begin(), results.end(), [](const QJsonValue &result) {
               return result.toObject().value(u"success").toBool();
           });
}

QString moveTo(const sway::Placement &window, const QString &workspace)
{
    return QStringLiteral("[con_id=%1] move container to workspace %2").arg(window.id).arg(quoted(workspace));
}

} // namespace

void SwayDesktop::ShowApplicationMinimized()
{
    if (!movedAway_.empty() || hidden_)
        return; // armed twice: the windows put away stay as they were found
    try {
        std::vector<sway::Placement> shown =
            sway::shownWindowsOf(sway::request(sway::Request::GetTree), QCoreApplication::applicationPid());
        QStringList commands;
        for (const sway::Placement &window : shown)
            commands << moveTo(window, AwayWorkspace);
        // None found: sway knows us by another process id (a sandbox's).
        if (!commands.isEmpty()) {
            const bool moved = runCommands(commands);
            movedAway_ = std::move(shown);
            if (moved)
                return;
            ShowApplicationDefault();
        }
    } catch (const Exception &) {
        // No IPC: hidden, as any Wayland client can.
    }
    hidden_ = true;
    WaylandDesktop::ShowApplicationMinimized();
}

void SwayDesktop::ShowApplicationDefault()
{
    if (!movedAway_.empty()) {
        QStringList commands;
        const sway::Placement *focused = nullptr;
        for (const sway::Placement &window : movedAway_) {
            commands << moveTo(window, window.workspace);
            // Floating windows keep their place on a workspace of the same output; one
            // that landed elsewhere (an output gone meanwhile) is put back. Absolute: the
            // tree's places are, while a plain move counts from the workspace's corner.
            if (window.floating)
                commands << QStringLiteral("[con_id=%1] move absolute position %2 %3")
                                .arg(window.id)
                                .arg(window.rect.x())
                                .arg(window.rect.y());
            if (window.focused)
                focused = &window;
        }
        commands << QStringLiteral("[con_id=%1] focus").arg(focused ? focused->id : movedAway_.front().id);
        movedAway_.clear();
        try {
            runCommands(commands);
        } catch (const Exception &) {
            // sway went away with our windows: nothing shows them again.
        }
    }
    hidden_ = false;
    WaylandDesktop::ShowApplicationDefault();
}

SwayDesktop::SwayDesktop()
{
    ownWindowsGone_.setSingleShot(true);
    ownWindowsGone_.callOnTimeout([this] {
        try {
            offerBoxes();
        } catch (...) {
            dropSlurp();
            pickFailed(std::current_exception());
        }
    });
}

SwayDesktop::~SwayDesktop()
{
    delete slurp_;
}

void SwayDesktop::startPick()
{
    // What cannot work is told now, before anything waits on it.
    currentTree();
    sway::Slurp::program();
    slurp_ = new sway::Slurp([this](WindowHandle window) { dropSlurp(), pickEnded(window); },
                             [this] { dropSlurp(), pickCancelled(); },
                             [this](std::exception_ptr failure) { dropSlurp(), pickFailed(failure); });
    waited_.start();
    // From the event loop, so that our windows' unmapping has gone out to sway.
    ownWindowsGone_.start(0);
}

void SwayDesktop::offerBoxes()
{
    const sway::Tree tree = currentTree();
    if (showsOwnWindow(tree) && waited_.elapsed() < LeaveTimeoutMs) {
        ownWindowsGone_.start(LeaveCheckMs);
        return;
    }
    slurp_->start(sway::pickBoxes(tree, QCoreApplication::applicationPid()));
}

void SwayDesktop::cancelPick()
{
    ownWindowsGone_.stop();
    dropSlurp();
}

void SwayDesktop::dropSlurp()
{
    if (!slurp_)
        return;
    slurp_->stop();
    std::exchange(slurp_, nullptr)->deleteLater();
}

codec::Bitmap SwayDesktop::grabPicked(WindowHandle window)
{
    const sway::Tree tree = currentTree();
    // A window closed during the pause has nothing to show.
    const sway::View *view = tree.view(sway::viewIdOf(window));
    if (!view)
        return {};
    const bool frame = sway::isFrame(window);
    const QRect area = frame ? view->frame : view->client;
    if (area.isEmpty())
        return {};
    // Outputs of another scale are resampled to the window's; parts off every output are black.
    return screen_.capture(area, view->scale);
}

} // namespace qsnap
