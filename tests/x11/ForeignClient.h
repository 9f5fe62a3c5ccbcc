#pragma once
// A second X client on the test display, standing in for another program: it makes
// windows of known shape and colour and tells what the server says about them.
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <array>
#include <map>
#include <optional>

namespace qsnap::test {

class ForeignClient {
public:
    enum class Kind { TopLevel, OverrideRedirect, Child, InputOnlyChild };

    ForeignClient();
    ~ForeignClient();
    ForeignClient(const ForeignClient &) = delete;
    ForeignClient &operator=(const ForeignClient &) = delete;

    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    QRect screenRect() const;

    // A window filled with `rgb` (0xRRGGBB) that reports its button presses to us; a
    // byte above the colour is set in each pixel, as a careless client may set it.
    // Top-level windows are mapped and waited for until the window manager has
    // framed them; children are left unmapped for map().
    xcb_window_t create(Kind kind, QRect rect, uint32_t rgb, xcb_window_t parent = 0, int border = 0);
    void map(xcb_window_t window);
    void destroy(xcb_window_t window);
    // Waits until the window is viewable; false after a minute.
    bool waitViewable(xcb_window_t window);
    // The child of the root holding `window`: the window manager's frame.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // Whether the server stacks the frame of `upper` above that of `lower`, as the
    // screen shows them.
    bool stackedAbove(xcb_window_t upper, xcb_window_t lower) const;
    // How many button presses have reached `window`.
    int pressesOn(xcb_window_t window);
    // Grabs the pointer as another program would; false when refused.
    bool grabPointer();
    void ungrabPointer();
    void sync();
    // Whether a window manager manages the screen.
    bool windowManagerRunning() const;

private:
    // The screen's pixel value for a colour.
    uint32_t pixelFor(uint32_t rgb) const;

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    uint32_t rootVisual_ = 0;
    std::array<uint32_t, 3> masks_{0xFF0000, 0x00FF00, 0x0000FF};
    std::map<xcb_window_t, int> presses_;
};

// Runs an X tool of the test display; its standard output, or nothing when it failed.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments);
// The window as `xwd -id` shows it, read back through ImageMagick: rows of R, G, B.
std::optional<QByteArray> xwdPixels(xcb_window_t window, int width, int height);
// The geometry xwininfo reports: the outer rectangle, border included.
std::optional<QRect> xwininfoOuterRect(xcb_window_t window);

} // namespace qsnap::test
