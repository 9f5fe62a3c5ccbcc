/*
 * Binds the compositor's presentation-time global on a private event queue and turns its feedback
 * events into a steady_clock time. The constructor does the binding and learns the clock. After
 * that each expectNextFrame() clears the last answer and requests a new one, and answered() runs
 * the callbacks that fill it in. The callbacks run only inside the constructor's roundtrips and
 * answered(), on the calling thread, so the shared fields need no lock.
 */
#include "FramePresented.h"

#include "presentation-time-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace qsnap::bench {

struct PresentationListeners {
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<FramePresented *>(data);
        // Only the first such global is bound, and at version 1, the version whose events the
        // listeners below cover.
        if (std::strcmp(interface, wp_presentation_interface.name) == 0 && !self->presentation_) {
            self->presentation_ = static_cast<wp_presentation *>(
                wl_registry_bind(registry, name, &wp_presentation_interface, std::min(version, 1u)));
            // Added right after the bind, because the clock event is the compositor's reply to it
            // and is dispatched in the constructor's second roundtrip.
            wp_presentation_add_listener(self->presentation_, &presentation, self);
        }
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}
    static void clockId(void *data, wp_presentation *, uint32_t clock)
    {
        // steady_clock is CLOCK_MONOTONIC on Linux; other clocks cannot be compared.
        static_cast<FramePresented *>(data)->monotonic_ = clock == CLOCK_MONOTONIC;
    }
    // The struct keyword is needed because a protocol function of the same name hides the type.
    static void syncOutput(void *, struct wp_presentation_feedback *, wl_output *) {}
    static void presented(void *data, struct wp_presentation_feedback *feedback, uint32_t secondsHigh, uint32_t secondsLow,
                          uint32_t nanoseconds, uint32_t, uint32_t, uint32_t, uint32_t)
    {
        auto *self = static_cast<FramePresented *>(data);
        // The seconds come as two 32-bit halves: high 1 and low 5 make 4294967296 + 5 = 4294967301
        // s.
        const auto since = std::chrono::seconds((uint64_t(secondsHigh) << 32) | secondsLow)
                           + std::chrono::nanoseconds(nanoseconds);
        self->shownAt_ = FramePresented::TimePoint(std::chrono::duration_cast<FramePresented::TimePoint::duration>(since));
        finish(self, feedback);
    }
    // A dropped frame counts as answered too; shownAt_ stays empty from expectNextFrame().
    static void discarded(void *data, struct wp_presentation_feedback *feedback)
    {
        finish(static_cast<FramePresented *>(data), feedback);
    }
    static void finish(FramePresented *self, struct wp_presentation_feedback *feedback)
    {
        wp_presentation_feedback_destroy(feedback);
        // Cleared so that neither the destructor nor the next request destroys it again.
        self->feedback_ = nullptr;
        self->answered_ = true;
    }

    static constexpr wl_registry_listener registry{global, globalRemove};
    static constexpr wp_presentation_listener presentation{clockId};
    static constexpr wp_presentation_feedback_listener feedback{syncOutput, presented, discarded};
};

FramePresented::FramePresented()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    display_ = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display_) {
        error_ = "Qt does not run on Wayland";
        return;
    }
    queue_ = wl_display_create_queue(display_);
    // Objects made through the wrapper inherit its queue from birth, so Qt's dispatching of the
    // default queue cannot take their events before a listener is set.
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue_);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &PresentationListeners::registry, this);
    // The globals, then the presentation's clock.
    wl_display_roundtrip_queue(display_, queue_);
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
    if (!presentation_)
        error_ = "the compositor does not offer wp_presentation";
    else if (!monotonic_)
        error_ = "the compositor's presentation clock is not CLOCK_MONOTONIC";
}

FramePresented::~FramePresented()
{
    if (feedback_)
        wp_presentation_feedback_destroy(feedback_);
    if (presentation_)
        wp_presentation_destroy(presentation_);
    // The queue goes after the proxies attached to it; the display is Qt's and stays connected.
    if (queue_) {
        wl_display_flush(display_);
        wl_event_queue_destroy(queue_);
    }
}

void FramePresented::expectNextFrame(QWindow *window)
{
    // A request still pending is dropped, so a late answer cannot pass for the new frame's.
    if (feedback_)
        wp_presentation_feedback_destroy(feedback_);
    feedback_ = nullptr;
    answered_ = false;
    shownAt_.reset();
    auto *surface = static_cast<wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    // When nothing can be asked, the frame counts as answered without a time, which keeps callers
    // from waiting in vain.
    if (!presentation_ || !monotonic_ || !surface) {
        answered_ = true;
        return;
    }
    feedback_ = wp_presentation_feedback(presentation_, surface);
    wp_presentation_feedback_add_listener(feedback_, &PresentationListeners::feedback, this);
}

bool FramePresented::answered()
{
    if (answered_)
        return true;
    // Qt's own reading thread reads every queue's events off the connection.
    wl_display_flush(display_);
    // Runs only callbacks already queued and never blocks, so callers poll this.
    wl_display_dispatch_queue_pending(display_, queue_);
    return answered_;
}

} // namespace qsnap::bench
