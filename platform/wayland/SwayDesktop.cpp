#include "SwayDesktop.h"

#include "Exceptions.h"
#include "ScreenPixels.h"
#include "wayland/Grim.h"
#include "wayland/SwayIpc.h"

#include <QCoreApplication>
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

} // namespace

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
