#pragma once
// The test's own view of a KWin session, independent of q_snap's code: presses through
// the fake-input client, windows as KWin's own pick reports them, and KWin's own
// screenshot of a rectangle read straight into a QImage.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace qsnap::test {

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

// Whether KWin takes screenshots for this program.
bool screenShotsAllowed();
// What the screen shows inside `area`, as KWin captures it; null when refused.
QImage capturedArea(QRect area);
// KWin's own pick-and-capture of the window a press at `at` picks, shadow included,
// as KDE's screenshot tool takes the window under the cursor; null when cancelled.
QImage capturedInteractively(QPoint at);

} // namespace qsnap::test
