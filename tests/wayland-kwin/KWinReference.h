#pragma once
// The test's own view of a KWin session, independent of q_snap's code: presses through
// the fake-input client, windows as KWin's own pick reports them, and KWin's own
// screenshot of a rectangle read straight into a QImage.
#include <QImage>
#include <QJsonDocument>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qsnap::test {

// A bound for failures only: every wait of these tests ends at the event it waits for,
// however loaded the machine.
constexpr int Generous = 60000;

// A press and release of `button` ("left", "middle", "right") at `at`, in KWin's
// logical coordinates; false when the fake-input client failed.
bool pressAt(QPoint at, const QString &button = QStringLiteral("left"));

// Returns once KWin has handled every call this process sent it before.
void syncWithKWin();

// The window KWin picks for a press at `at`: its uuid and frame. Nothing when
// the press picks none.
struct KWinWindow {
    QString uuid;
    QRect frame;
};
std::optional<KWinWindow> windowAt(QPoint at);

// Whether KWin composites without OpenGL, and so offers no screenshots of its own.
bool compositesWithoutOpenGL();
// Whether KWin takes screenshots for this program.
bool screenShotsAllowed();
// What the screen shows inside `area`, as KWin captures it; null when refused.
QImage capturedArea(QRect area);
// KWin's own pick-and-capture of the window a press at `at` picks, shadow included,
// as KDE's screenshot tool takes the window under the cursor; null when cancelled.
// `beforePress` runs right before the press (a benchmark starts its clock there).
QImage capturedInteractively(QPoint at, const std::function<void()> &beforePress = {});

// Runs `body` as a KWin script in which `answer(value)` reports back, and returns that
// value; a null document when KWin did not run it or it did not answer.
QJsonDocument runKWinScript(const QString &body);

// The windows of process `pid`, as KWin's scripts see them.
struct KWinClient {
    QString uuid;
    QString caption;
    QRect frame;
    bool minimized = false;
    bool active = false;
};
std::vector<KWinClient> windowsOf(qint64 pid);
// Moves and sizes the window `uuid` to `frame`, as a user would; false when KWin has no
// such window. A Wayland client takes the new size a little later.
bool setFrame(const QString &uuid, QRect frame);

} // namespace qsnap::test
