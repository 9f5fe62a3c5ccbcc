#include "SwayDesktop.h"

#include "CaptureError.h"
#include "ScreenPixels.h"
#include "wayland/Grim.h"
#include "wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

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

QRect scaled(QRect rect, double scale)
{
    return QRect(int(std::lround(rect.x() * scale)), int(std::lround(rect.y() * scale)),
                 int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale)));
}

// What the screen shows of a window moved off every output: black, as the parts of
// any window off the screen are (grim refuses a rectangle on no output).
codec::Bitmap offScreen(QSize size)
{
    return BlackScreenBitmap(size.width(), size.height());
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
            // that landed elsewhere (an output gone meanwhile) is put back.
            if (window.floating)
                commands << QStringLiteral("[con_id=%1] move position %2 %3")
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
    // What cannot work is told now, before anything waits on it, all that is missing at once.
    currentTree();
    if (QStandardPaths::findExecutable(QStringLiteral("slurp")).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("grim")).isEmpty())
        throw ECaptureError::noPickerNorScreenReader("slurp", "grim");
    sway::Slurp::program();
    sway::grimProgram();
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

WindowPicture SwayDesktop::grabPicked(WindowHandle window)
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
    const bool shown = std::any_of(tree.outputs.begin(), tree.outputs.end(),
                                   [area](QRect output) { return output.intersects(area); });
    WindowPicture grabbed{shown ? sway::grimCapture(area, view->scale) : offScreen(scaled(area, view->scale).size()),
                          scaled(area, view->scale), frame, view->scale};
    grabbed.rect.setSize(QSize(grabbed.picture.width, grabbed.picture.height));
    return grabbed;
}

} // namespace qsnap
