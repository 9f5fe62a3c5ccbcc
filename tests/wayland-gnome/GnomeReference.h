#pragma once
// The test's own view of a GNOME session, independent of q_snap's code: the screen's
// pixels as GNOME Shell's screenshot interface reads them, the windows as the shell
// itself places them, and sample windows of other programs. Both need the session's
// shell in unsafe mode (gnomesession.sh --unsafe); q_snap itself never does.
#include <QImage>
#include <QJsonValue>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qsnap::test {

// A bound for failures only: every wait of these tests ends at the event it waits for,
// however loaded the machine.
constexpr int Generous = 60000;

// What the screen shows inside `area` (logical pixels), as GNOME Shell captures it,
// opaque; null when the shell refused or failed.
QImage screenArea(QRect area);
// The colour on the screen at `point`, 0xRRGGBB; nothing when the shell refused.
std::optional<QRgb> screenPixel(QPoint point);

// The value of a JavaScript expression evaluated inside GNOME Shell; nothing when the
// shell refused it or it threw. The expression sees what the shell's own D-Bus code
// imports (Main, Gio, GLib, Meta, Shell) and `global`; `imports.ui` serves GNOME Shell
// 43 and 44 only (45 and later are ES modules, which a script cannot import).
std::optional<QJsonValue> evalInShell(const QString &expression);

// The screen's size in logical pixels; empty when the shell refused.
QSize screenSize();

// A window as GNOME Shell has it: its frame (title bar and borders mutter draws
// included, shadows not) and what its program draws inside.
struct GnomeWindow {
    QString title;
    qint64 pid = 0;
    bool x11 = false;
    quint32 xid = 0; // an X client's window
    bool focused = false;
    bool shown = false; // mapped, and placed by the shell
    QRect frame;
    QRect client;
};
std::vector<GnomeWindow> gnomeWindows();
std::optional<GnomeWindow> gnomeWindow(const QString &title);
// Moves the window titled `title` so that its frame starts at `origin`, as the user
// would drag it; false when there is no such window.
bool moveWindow(const QString &title, QPoint origin);
// Closes the window titled `title` as its close button does, and waits until the
// shell has let it go; false when it is still there after Generous. X clients of the
// tests end this way, never killed: mutter 43 ends on an X error when an X client's
// window vanishes before mutter has caught up with it.
bool closeWindow(const QString &title);
// Ends the program `process` whose window is titled `title`: its window closed as
// above, or the program killed, with a warning, when that fails.
void endWindowProgram(QProcess &process, const QString &title);
// Waits until the window titled `title` is shown, stands with its frame at `origin`
// and `painted` holds for it; moved there again as long as the shell places it
// elsewhere. False after Generous.
bool placeWindow(const QString &title, QPoint origin, const std::function<bool(const GnomeWindow &)> &painted);

// Another program's window: tests/wayland-sway/SampleWindow.cpp, filled with 0x336699,
// red in its top-left quarter, yellow in its bottom-right one. A native Wayland client
// without title bar (its own decoration left out: what the program draws is the whole
// window) or an X client that mutter decorates.
class SampleWindow {
public:
    enum class Kind { Wayland, X11 };
    // Shown once the shell has it at `origin` and it has painted.
    SampleWindow(const QString &title, QSize size, Kind kind, QPoint origin);
    ~SampleWindow();
    bool shown() const { return shown_; }
    QString title() const { return title_; }
    // Where the shell has it now.
    GnomeWindow place() const;
    // What it paints at `size`.
    static QImage content(QSize size);

private:
    QString title_;
    QProcess process_;
    bool shown_ = false;
};

} // namespace qsnap::test
