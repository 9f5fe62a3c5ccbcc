/*
 * Works the program through command-line X tools, one process for each step, and parses what they
 * print. A failed tool gives empty text, which the readers turn into zero, an empty list, nothing
 * or Withdrawn. The constructor must find the main window first: its id gives the origin for
 * toolbar and menu presses and tells dialogs from the main window. Waits poll the tools again
 * until the state is reached or the time is up.
 */
#include "QSnapDriver.h"

#include "ForeignClient.h"

#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace qsnap::test {

namespace {

// Middle of each toolbar button from the client area's left edge: the toolbar starts
// 5 pixels in, buttons are 39 wide, separators 8, 8 and 46.
int buttonX(QSnapDriver::ToolButton button)
{
    // AutoSave, for example: 5 + 39 + 8 + 39 + 8 + 39 + 46 is its left edge, 184, and half of 39
    // more gives 204, rounded up.
    switch (button) {
    case QSnapDriver::ToolButton::Capture: return 25;
    case QSnapDriver::ToolButton::Save: return 72;
    case QSnapDriver::ToolButton::NumberedSave: return 119;
    case QSnapDriver::ToolButton::AutoSave: return 204;
    case QSnapDriver::ToolButton::AutoClose: return 243;
    }
    return 0;
}
// Below a menu bar of any usual height, inside the 38-pixel-high buttons.
constexpr int ToolbarY = 45;

QString text(const std::optional<QByteArray> &output)
{
    return output ? QString::fromUtf8(*output) : QString();
}

// Zero for success, as an exit status.
int xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments) ? 0 : 1;
}

} // namespace

QSnapDriver::QSnapDriver()
{
    const QString binary = qEnvironmentVariable("QSNAP_BINARY");
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    // As from a terminal: the session script runs the tests as a background job, which
    // ignores SIGINT, and q_snap would keep that.
    process_.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
    // Channel mode and child modifier must be set before this, as they apply when the process is
    // launched.
    process_.start(binary, {});
    if (!process_.waitForStarted())
        return;
    // With --sync xdotool waits for a match. If none is found the id stays 0, and running()
    // reports false.
    mainWindow_ = findWindow({QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^q_snap$")})
                      .value_or(0);
}

// Waits after the kill, so that the process has ended before its QProcess goes.
QSnapDriver::~QSnapDriver()
{
    process_.kill();
    process_.waitForFinished();
}

void QSnapDriver::click(ToolButton button)
{
    pressAt(buttonCentre(button), 1);
}

// The origin is asked for on each call, so the result stays right after the window has been moved.
QPoint QSnapDriver::buttonCentre(ToolButton button) const
{
    return windowOrigin(mainWindow_) + QPoint(buttonX(button), ToolbarY);
}

void QSnapDriver::chooseCaptureMenuItem()
{
    // The menu bar's first title, then the first item of the drop-down under it.
    const QPoint origin = windowOrigin(mainWindow_);
    pressAt(origin + QPoint(20, 8), 1);
    // The second press needs the drop-down on screen; it is a visible window of the same process,
    // so the dialog wait finds it too.
    if (waitForDialog())
        pressAt(origin + QPoint(40, 30), 1);
}

std::optional<unsigned long> QSnapDriver::waitForDialog()
{
    std::optional<unsigned long> dialog;
    // What the wait found is `dialog` itself: nothing when it timed out.
    static_cast<void>(QTest::qWaitFor([&] {
        const QStringList windows =
            text(runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(process_.processId())}))
                .split(u'\n', Qt::SkipEmptyParts);
        // Any visible window but the main one counts; if there are several, the last one listed is
        // taken.
        for (const QString &window : windows) {
            if (window.toULong() != mainWindow_)
                dialog = window.toULong();
        }
        return dialog.has_value();
    }, 60000));
    return dialog;
}

bool QSnapDriver::waitForNoDialog()
{
    return QTest::qWaitFor([&] {
        const QStringList windows =
            text(runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(process_.processId())}))
                .split(u'\n', Qt::SkipEmptyParts);
        // The main window must be the only one listed. While it is hidden the list is empty and
        // the wait goes on, so success also means that q_snap is back on screen.
        return windows == QStringList{QString::number(mainWindow_)};
    }, 60000);
}

void QSnapDriver::sendSignal(int signal)
{
    ::kill(pid_t(process_.processId()), signal);
}

QString QSnapDriver::waitForEnd()
{
    if (!process_.waitForFinished(10000))
        return QStringLiteral("running");
    // After a crash exit QProcess gives the number of the signal as the exit code.
    const bool bySignal = process_.exitStatus() == QProcess::CrashExit;
    // A process ended by SIGINT, number 2, gives "signal 2"; one that returns 0 gives "exit 0".
    return (bySignal ? QStringLiteral("signal %1") : QStringLiteral("exit %1")).arg(process_.exitCode());
}

bool QSnapDriver::confirmFileName(unsigned long dialog, const QString &path)
{
    if (!QTest::qWaitFor([dialog] { return focusedWindow() == dialog; }, 60000))
        return false;
    // Selects the name already in the box, so that the typed path replaces it. True means only
    // that the keys were sent; waitForNoDialog() tells when the dialog has closed.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return true;
}

WmState wmState(unsigned long window)
{
    const QString state = text(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                                  QStringLiteral("WM_STATE")}));
    if (state.contains(QStringLiteral("window state: Iconic")))
        return WmState::Iconic;
    if (state.contains(QStringLiteral("window state: Normal")))
        return WmState::Normal;
    // Also the answer when the window has no WM_STATE or xprop fails.
    return WmState::Withdrawn;
}

QPoint windowOrigin(unsigned long window)
{
    const std::optional<QRect> rect = xwininfoOuterRect(xcb_window_t(window));
    // An unreadable window gives (0, 0), the same as one in the screen's corner.
    return rect ? rect->topLeft() : QPoint();
}

std::optional<unsigned long> findWindow(const QStringList &xdotoolSearch)
{
    const QString found = text(runTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + xdotoolSearch));
    const QStringList windows = found.split(u'\n', Qt::SkipEmptyParts);
    if (windows.isEmpty())
        return std::nullopt;
    // Further matches are dropped, so the search must be narrow enough for the first to be the
    // right one.
    return windows.first().toULong();
}

unsigned long focusedWindow()
{
    return text(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})).trimmed().toULong();
}

// Moving and clicking share one xdotool run, so the click follows the move directly. The point is
// in screen coordinates.
void pressAt(QPoint at, int button)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)});
}

QList<QRect> monitors()
{
    // Lines such as " 1: +DUMMY1 800/212x600/159+1024+0  DUMMY1".
    static const QRegularExpression line(QStringLiteral("(\\d+)/\\d+x(\\d+)/\\d+\\+(\\d+)\\+(\\d+)"));
    QList<QRect> found;
    const QString listed = text(runTool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}));
    for (auto match = line.globalMatch(listed); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        // The size comes before the offset in the text, but QRect takes the offset first: the line
        // above gives captures 800, 600, 1024, 0 and so QRect(1024, 0, 800, 600).
        found << QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    return found;
}

std::optional<RgbImage> readWithImageMagick(const QString &path)
{
    const QString described = text(runTool(QStringLiteral("identify"), {QStringLiteral("-format"),
                                                                         QStringLiteral("%m %w %h"), path}));
    const QStringList fields = described.split(u' ');
    // A file that identify can't read gives empty text, which splits into one empty field and ends
    // here.
    if (fields.size() != 3)
        return std::nullopt;
    // The rgb: output is bare samples without a header, three bytes a pixel at this depth, so the
    // size has to come from identify.
    const auto rgb = runTool(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"),
                                                          QStringLiteral("rgb:-")});
    if (!rgb)
        return std::nullopt;
    return RgbImage{QSize(fields[1].toInt(), fields[2].toInt()), *rgb, fields[0]};
}

} // namespace qsnap::test
