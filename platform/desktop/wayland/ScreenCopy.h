#pragma once
// A rectangle of the screen of a wlroots compositor (sway), read through its
// wlr-screencopy protocol over a Wayland connection of our own, made at the first
// read and kept: a read then costs the compositor's next frame, not a program start
// and a connection as grim's does. Qt's own connection is left alone: its events are
// dispatched by Qt's thread at Qt's pace, ours only while a read waits for them.
// The wait is a local event loop woken by the connection's socket or the time-out,
// not a worker thread: the grab hands its picture back on this thread anyway, our
// windows keep painting meanwhile, and the Wayland objects stay on one thread.
#include "codec/Bitmap.h"

#include <QRect>

#include <memory>

namespace qsnap::sway {

class ScreenCopy {
public:
    // How long one read may take: the compositor renders one frame of each output.
    static constexpr int TimeoutMs = 10000;

    ScreenCopy();
    ~ScreenCopy();
    ScreenCopy(const ScreenCopy &) = delete;
    ScreenCopy &operator=(const ScreenCopy &) = delete;

    // What the outputs show inside `area` (logical coordinates) at `scale` device
    // pixels per logical pixel, int(width * scale) x int(height * scale) pixels, the
    // size grim gives. Outputs of another scale are resampled, rotated and flipped
    // outputs turned upright; parts on no output are black. Events of our window are
    // handled while the compositor answers, for at most `timeoutMs`. Throws
    // qsnap::Exception when the compositor cannot be reached, lacks the protocol,
    // fails the copy or is silent past the time-out; the connection is then dropped
    // and the next read makes a new one.
    codec::Bitmap capture(QRect area, double scale, int timeoutMs = TimeoutMs);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool reading_ = false;
};

} // namespace qsnap::sway
