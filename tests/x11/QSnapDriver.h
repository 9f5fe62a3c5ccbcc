#pragma once
// Runs the real q_snap on the test display and works it as a user would: presses
// through xdotool on its toolbar and on other windows, keys into its dialogs.
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

namespace qsnap::test {

// A window's state as the window manager records it (ICCCM WM_STATE).
enum class WmState { Withdrawn, Normal, Iconic };

class QSnapDriver {
public:
    enum class ToolButton { Capture, Save, NumberedSave, AutoSave, AutoClose };

    // Starts the binary named by QSNAP_BINARY and waits for its main window.
    QSnapDriver();
    ~QSnapDriver();

    bool running() const { return mainWindow_ != 0; }
    unsigned long mainWindow() const { return mainWindow_; }

    void click(ToolButton button);
    // Where a press on the button lands, in screen coordinates.
    QPoint buttonCentre(ToolButton button) const;
    // Opens the "FILE" menu and chooses its first item, "画面取込".
    void chooseCaptureMenuItem();
    // A visible window of q_snap other than the main window: a dialog or a menu.
    std::optional<unsigned long> waitForDialog();
    // Types `path` into the file name box of `dialog` and confirms it, once the dialog
    // has the keyboard: keys typed before then go to whichever window had it. False
    // when it never gets it.
    bool confirmFileName(unsigned long dialog, const QString &path);
    bool waitForNoDialog();
    // Sends q_snap a signal, as a session, a terminal or kill(1) does.
    void sendSignal(int signal);
    // How q_snap ended, once it has (ten seconds at most): "exit N", "signal N" when a
    // signal ended it, or "running".
    QString waitForEnd();

private:
    QProcess process_;
    unsigned long mainWindow_ = 0;
};

// The X tools' view of windows.
WmState wmState(unsigned long window);
QPoint windowOrigin(unsigned long window);
std::optional<unsigned long> findWindow(const QStringList &xdotoolSearch);
unsigned long focusedWindow();
void pressAt(QPoint at, int button);
// The monitors xrandr reports, in its order.
QList<QRect> monitors();
// A picture file read through ImageMagick: rows of R, G, B, and its size.
struct RgbImage {
    QSize size;
    QByteArray rgb;
    QString format;
};
std::optional<RgbImage> readWithImageMagick(const QString &path);

} // namespace qsnap::test
