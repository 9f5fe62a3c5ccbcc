#pragma once
// When the compositor, by its own account, put a window's frame on the screen: the
// presentation-time protocol's answer for one frame. The request names Qt's own
// surface, so it goes over Qt's Wayland connection; the answer comes on a queue of
// this object's own, which Qt's reading thread fills and answered() empties.
#include <chrono>
#include <optional>
#include <string>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wp_presentation;
struct wp_presentation_feedback;

namespace qsnap::bench {

struct PresentationListeners;

class FramePresented {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    FramePresented();
    ~FramePresented();
    FramePresented(const FramePresented &) = delete;
    FramePresented &operator=(const FramePresented &) = delete;

    // Why the compositor's answers cannot be had; empty when they can.
    const std::string &error() const { return error_; }
    // Asks when `window`'s next frame will have been shown; called before Qt hands
    // that frame over (in its paint), so that the request goes with the frame.
    void expectNextFrame(QWindow *window);
    // Takes in what the compositor sent; true once it answered for the expected frame.
    bool answered();
    // When that frame was shown; nothing when the compositor dropped it for a newer one.
    std::optional<TimePoint> shownAt() const { return shownAt_; }

private:
    friend struct PresentationListeners;

    wl_display *display_ = nullptr;
    wl_event_queue *queue_ = nullptr;
    wp_presentation *presentation_ = nullptr;
    struct wp_presentation_feedback *feedback_ = nullptr;
    bool monotonic_ = false;
    bool answered_ = false;
    std::optional<TimePoint> shownAt_;
    std::string error_;
};

} // namespace qsnap::bench
