#pragma once
// What the tests see of a sway session, through its own tools: swaymsg for the
// windows, grim for the pixels, a virtual pointer for the presses, and windows of
// another program to pick.
#include "RunTool.h"

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qsnap::test {

// A window as `swaymsg -t get_tree` places it, in logical coordinates.
struct SwayWindow {
    qint64 id = 0;
    QRect frame;  // with its title bar and borders
    QRect client; // what the program draws
};
std::optional<SwayWindow> swayWindow(const QString &title);
// The outputs' logical layout and the first output's scale.
QRect swayLayout();
double swayScale();

// The pixels grim reads of a logical rectangle at the output's scale, as rows of
// R, G, B bytes read back through ImageMagick.
std::optional<QByteArray> grimRgb(QRect rect);
// The colour grim sees at one logical point, 0xRRGGBB.
std::optional<uint32_t> grimPixel(QPoint point);
// Waits until the colour at `point` is no longer `was`; false after `timeoutMs`.
bool waitForPixelChange(QPoint point, uint32_t was, int timeoutMs = 5000);

// Presses Escape on the keyboard (wtype) until `answered`; false after ten seconds. A
// chooser that has just come up may not have the keyboard yet: the key is repeated.
bool escapeUntil(const std::function<bool()> &answered);

// A pointer device of the compositor, driven through the virtual-pointer client.
class Pointer {
public:
    Pointer();
    ~Pointer();
    bool ready() const { return ready_; }
    void moveTo(QPoint point);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint point, int button = 1);

private:
    bool send(const QByteArray &line);
    QProcess process_;
    bool ready_ = false;
};

// Another program's window: `sample_window` with a title of its own, shown once
// sway floats it at `origin` and it has painted.
class SampleWindow {
public:
    SampleWindow(const QString &title, QSize size, QPoint origin);
    ~SampleWindow();
    bool shown() const { return window_.has_value(); }
    // Where sway has it now.
    SwayWindow place() const;

private:
    QString title_;
    QProcess process_;
    std::optional<SwayWindow> window_;
};

} // namespace qsnap::test
