#pragma once
// What the KWin and the sway benchmarks share: q_snap's own forms and the session's
// own desktop services in the benchmark's process, a capture armed as the camera
// button arms it and completed by a press the compositor delivers, timed from that
// press to the capture window on the screen, beside the compositor's own tool for the
// same window from the same kind of press, in turns within one run.
//
// "On the screen" is what the compositor's own screenshot shows: once the pass that
// first paints the picture in the capture window has handed the window's new frame to
// the compositor (it cannot be on the screen before), another thread reads a small area
// where the capture window shows its picture (found at a first, untimed capture) until
// it holds the picture's pixels. A screenshot is taken at a compositor frame after it
// is asked for, so the picture came on the screen after the last read that did not
// show it began (or after that hand-over) and before the first read that did ended:
// both bounds are reported. Beside them, where the compositor gives it, its own
// account of when it showed that frame (presentation-time, FramePresented.h) gives the
// moment itself; the reads then prove that the screen showed the picture. Reading from
// the paint itself on, before the frame was handed over, spent one read on the screen
// as it was. A client's own signal (the frame callback behind Qt's update requests)
// was tried and left: when q_snap's main window, counted as hidden by Qt while away,
// came back, the update request asked for after the picture's paint never came in
// some runs.
// Reading only from the paint on keeps the reads off the pick, the pause and the grab.
//
// The 200 ms pause is measured as the forms take it (from the pick read at the press
// to the grab's start: the event pass and the sleep) and left out of q_snap's figure.
#include "FramePresented.h"
#include "ShownPicture.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "desktop/DesktopServices.h"
#include "forms/Application.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qsnap::bench {

// The application object the forms report through, titled as q_snap's main() titles it.
struct BenchApplication {
    BenchApplication()
    {
        application.Title = QStringLiteral("q_snap");
        Application = &application;
    }
    TApplication application;
};

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The median of a set of runs and its extremes.
struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

inline std::string format(const Spread &spread, const char *unit)
{
    char text[96];
    std::snprintf(text, sizeof text, "%7.1f%s [%.1f-%.1f]", spread.median, unit, spread.low, spread.high);
    return text;
}

// The session's desktop services as the forms call them, with the moments a capture
// passes through noted on the way.
class TimedDesktop final : public DesktopServices {
public:
    explicit TimedDesktop(std::unique_ptr<DesktopServices> inner) : inner_(std::move(inner)) {}

    void ShowApplicationMinimized() override { inner_->ShowApplicationMinimized(); }
    void ShowApplicationDefault() override
    {
        shownAgain = Clock::now();
        if (onShownAgain)
            onShownAgain();
        inner_->ShowApplicationDefault();
    }
    void SetCapture(QWidget *window) override { inner_->SetCapture(window); }
    void ReleaseCapture() override { inner_->ReleaseCapture(); }
    WindowHandle PickedWindow() override
    {
        const WindowHandle window = inner_->PickedWindow();
        picked = Clock::now();
        return window;
    }
    codec::Bitmap GrabWindow(WindowHandle window) override
    {
        grabStarted = Clock::now();
        codec::Bitmap picture = inner_->GrabWindow(window);
        grabEnded = Clock::now();
        return picture;
    }

    Clock::time_point picked, grabStarted, grabEnded, shownAgain;
    std::function<void()> onShownAgain;

private:
    std::unique_ptr<DesktopServices> inner_;
};

// Reads an area of the screen on a thread of its own, from start() until it shows
// what it should.
class ScreenWatch {
public:
    // The compositor's screenshot of a logical rectangle; called on the watch's thread.
    using Shot = std::function<QImage(QRect)>;

    struct Seen {
        bool seen = false;
        Clock::time_point notBefore, by;
        int reads = 0;
        double readMs = 0; // the median read
    };

    explicit ScreenWatch(Shot shot) : shot_(std::move(shot)), thread_([this] { loop(); }) {}
    ~ScreenWatch()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void watchFor(QRect area, QImage expected)
    {
        const std::lock_guard lock(mutex_);
        area_ = area;
        expected_ = std::move(expected);
        done_ = false;
    }
    // The picture cannot be on the screen before this moment.
    void start()
    {
        {
            const std::lock_guard lock(mutex_);
            started_ = Clock::now();
            go_ = true;
        }
        wake_.notify_all();
    }
    bool done() const { return done_; }
    Seen result() const
    {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return go_ || quit_; });
            if (quit_)
                return;
            go_ = false;
            const QRect area = area_;
            const QImage expected = expected_;
            Seen seen;
            seen.notBefore = started_;
            lock.unlock();
            std::vector<double> reads;
            const auto giveUp = Clock::now() + std::chrono::seconds(30);
            while (Clock::now() < giveUp) {
                const auto asked = Clock::now();
                const QImage shot = shot_(area);
                const auto answered = Clock::now();
                reads.push_back(msBetween(asked, answered));
                if (!shot.isNull() && shot == expected) {
                    seen.seen = true;
                    seen.by = answered;
                    break;
                }
                seen.notBefore = std::max(seen.notBefore, asked);
            }
            seen.reads = int(reads.size());
            seen.readMs = spreadOf(reads).median;
            lock.lock();
            seen_ = seen;
            done_ = true;
        }
    }

    Shot shot_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    QRect area_;
    QImage expected_;
    Clock::time_point started_;
    bool go_ = false, quit_ = false;
    std::atomic<bool> done_{false};
    Seen seen_;
    std::thread thread_;
};

// The first paint of a capture window's picture: it cannot be on the screen before.
class FirstPaint : public QObject {
public:
    void watch(QWidget *picture, std::function<void()> painted)
    {
        if (picture_)
            picture_->removeEventFilter(this);
        picture_ = picture;
        painted_ = std::move(painted);
        seen_ = false;
        picture_->installEventFilter(this);
    }
    bool seen() const { return seen_; }
    Clock::time_point at;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == picture_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            at = Clock::now();
            painted_();
        }
        return false;
    }

private:
    QPointer<QWidget> picture_;
    std::function<void()> painted_;
    bool seen_ = false;
};

// What a compositor's benchmark supplies.
struct Session {
    // The compositor's own screenshot of a logical rectangle (any thread), as RGB32.
    ScreenWatch::Shot shot;
    // The main window on the screen, in logical coordinates.
    std::function<std::optional<QRect>()> mainWindow;
    // The armed capture's pick waits for the press.
    std::function<bool()> armed;
    // The press on the window to capture; false when it could not be made.
    std::function<bool()> press;
    // The compositor's own tools: each makes the same kind of press on the same window
    // and returns the time from the press to its pixels, in ms; nothing when it failed.
    struct Tool {
        const char *name;
        std::function<std::optional<double>()> run;
    };
    std::vector<Tool> tools;
};

// Waits for `condition`, the forms' events running; false after `ms`. The events run
// as q_snap's own event loop runs them, each as it comes: QTest::qWaitFor sleeps 10 ms
// between its passes, which a capture made of several replies in turn would pay at
// each step. What another thread sets is looked at every millisecond.
inline bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    if (condition())
        return true;
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired())
            loop.quit();
    });
    look.start(1);
    loop.exec();
    return condition();
}

namespace detail {

// The area where the capture window shows its picture, and what it shows there: 16 x 16
// pixels of the picture near its top-left corner, found in the main window on the screen.
inline std::optional<std::pair<QRect, QImage>> findShownPicture(const Session &session)
{
    TMDIChild *child = MainForm->ActiveMDIChild();
    if (!child)
        return std::nullopt;
    const QImage picture = child->Image1->Picture().image().convertToFormat(QImage::Format_RGB32);
    if (picture.width() < 24 || picture.height() < 24)
        return std::nullopt;
    const QImage block = picture.copy(4, 4, 16, 16);
    std::optional<std::pair<QRect, QImage>> found;
    waitFor([&] {
        const std::optional<QRect> window = session.mainWindow();
        if (!window)
            return false;
        const QImage shot = session.shot(*window);
        const std::optional<QPoint> at = shot.isNull() ? std::nullopt : test::findPicture(shot, block);
        if (at)
            found = {QRect(window->topLeft() + *at, block.size()), shot.copy(QRect(*at, block.size()))};
        return found.has_value();
    });
    return found;
}

struct QSnapRun {
    double pick, pause, grab, painted, shownAfter, shownBy, reads, readMs;
    std::optional<double> shown; // by the compositor; nothing when it gave no time
};

// One capture through the forms, from the armed camera button to the picture seen.
inline std::optional<QSnapRun> captureOnce(const Session &session, TimedDesktop &desktop, ScreenWatch &watch,
                                          const FirstPaint &paint, FramePresented &frame)
{
    const int before = MainForm->MDIChildCount();
    MainForm->FileNew1Execute(nullptr);
    if (!waitFor(session.armed)) {
        std::fprintf(stderr, "the capture did not arm\n");
        return std::nullopt;
    }
    const Clock::time_point pressed = Clock::now();
    if (!session.press()) {
        std::fprintf(stderr, "the press could not be made\n");
        return std::nullopt;
    }
    if (!waitFor([&] { return paint.seen() && watch.done(); }, 60000) || MainForm->MDIChildCount() != before + 1) {
        std::fprintf(stderr, "no capture window came\n");
        return std::nullopt;
    }
    const ScreenWatch::Seen seen = watch.result();
    if (!seen.seen) {
        std::fprintf(stderr, "the capture window's picture never showed where it did at first\n");
        return std::nullopt;
    }
    // The frame shown, its account is due; sway 1.7 drops it or never gives it for
    // these frames.
    waitFor([&] { return frame.answered(); }, 1000);
    const double pause = msBetween(desktop.picked, desktop.grabStarted);
    const std::optional<Clock::time_point> shownAt = frame.shownAt();
    return QSnapRun{msBetween(pressed, desktop.picked),
                    pause,
                    msBetween(desktop.grabStarted, desktop.grabEnded),
                    msBetween(desktop.grabEnded, paint.at),
                    msBetween(pressed, seen.notBefore) - pause,
                    msBetween(pressed, seen.by) - pause,
                    double(seen.reads),
                    seen.readMs,
                    shownAt ? std::optional(msBetween(pressed, *shownAt) - pause) : std::nullopt};
}

// The capture windows closed; waits until the screen no longer shows the picture.
inline bool clearCaptures(const Session &session, QRect area, const QImage &expected)
{
    qDeleteAll(MainForm->MDIClient->subWindowList());
    return waitFor([&] {
        const QImage shot = session.shot(area);
        return !shot.isNull() && shot != expected;
    });
}

} // namespace detail

// Measures `runs` captures through the forms beside `runs` of each tool, in turns, and
// prints the figures under `title`. The forms are made and placed by the caller, the
// desktop services set to `desktop`. Returns the process's exit status.
inline int measure(const Session &session, TimedDesktop &desktop, const char *title, int runs)
{
    // A first capture: it finds where the picture shows, and is not counted (the
    // first of a session makes what later ones keep).
    qDeleteAll(MainForm->MDIClient->subWindowList());
    desktop.onShownAgain = nullptr;
    MainForm->FileNew1Execute(nullptr);
    if (!waitFor(session.armed) || !session.press()
        || !waitFor([&] { return MainForm->MDIChildCount() == 1 && MainForm->isVisible(); }, 60000)) {
        std::fprintf(stderr, "%s: the first capture did not come\n", title);
        return 1;
    }
    const std::optional<std::pair<QRect, QImage>> shown = detail::findShownPicture(session);
    if (!shown) {
        std::fprintf(stderr, "%s: the capture window's picture was not found on the screen\n", title);
        return 1;
    }
    const QRect area = shown->first;
    const QImage expected = shown->second;
    // KWin's virtual backend offers no presentation times: only the bounds then.
    FramePresented frame;
    ScreenWatch watch(session.shot);
    FirstPaint paint;
    desktop.onShownAgain = [&] {
        // The capture window has just been made, and nothing painted yet.
        const QList<QMdiSubWindow *> children = MainForm->MDIClient->subWindowList(QMdiArea::CreationOrder);
        if (auto *child = children.isEmpty() ? nullptr : qobject_cast<TMDIChild *>(children.last()))
            // Qt hands the frame over once every widget of the pass is painted, before
            // the events that came meanwhile run.
            paint.watch(child->Image1, [&] {
                frame.expectNextFrame(MainForm->windowHandle());
                QTimer::singleShot(0, [&] { watch.start(); });
            });
    };

    std::vector<detail::QSnapRun> ours;
    std::vector<std::vector<double>> theirs(session.tools.size());
    const auto ourRun = [&] {
        if (!detail::clearCaptures(session, area, expected)) {
            std::fprintf(stderr, "%s: the closed capture window stays on the screen\n", title);
            return false;
        }
        watch.watchFor(area, expected);
        const std::optional<detail::QSnapRun> run = detail::captureOnce(session, desktop, watch, paint, frame);
        if (run)
            ours.push_back(*run);
        return run.has_value();
    };
    const auto theirRuns = [&] {
        for (size_t tool = 0; tool < session.tools.size(); ++tool) {
            const std::optional<double> ms = session.tools[tool].run();
            if (!ms) {
                std::fprintf(stderr, "%s: %s failed\n", title, session.tools[tool].name);
                return false;
            }
            theirs[tool].push_back(*ms);
        }
        return true;
    };
    for (int run = 0; run < runs; ++run)
        if (!(run % 2 ? theirRuns() && ourRun() : ourRun() && theirRuns()))
            return 1;
    detail::clearCaptures(session, area, expected);
    desktop.onShownAgain = nullptr;

    const auto column = [&](double detail::QSnapRun::*field) {
        std::vector<double> values;
        for (const detail::QSnapRun &run : ours)
            values.push_back(run.*field);
        return spreadOf(values);
    };
    std::vector<double> presented;
    for (const detail::QSnapRun &run : ours)
        if (run.shown)
            presented.push_back(*run.shown);
    std::printf("%s: median [min-max] of %d runs, in turns\n", title, runs);
    std::printf("  q_snap, press to capture window shown, less the pause: after %s, by %s\n",
                format(column(&detail::QSnapRun::shownAfter), " ms").c_str(),
                format(column(&detail::QSnapRun::shownBy), " ms").c_str());
    if (frame.error().empty() && presented.empty())
        std::printf("    shown, by the compositor's account: none given for these frames\n");
    else if (frame.error().empty())
        std::printf("    shown, by the compositor's account                 %s (given for %zu of %zu frames)\n",
                    format(spreadOf(presented), " ms").c_str(), presented.size(), ours.size());
    else
        std::printf("    shown, by the compositor's account: none, %s\n", frame.error().c_str());
    std::printf("    the pause taken                                    %s\n",
                format(column(&detail::QSnapRun::pause), " ms").c_str());
    std::printf("    press to the pick read                             %s\n",
                format(column(&detail::QSnapRun::pick), " ms").c_str());
    std::printf("    the grab                                           %s\n",
                format(column(&detail::QSnapRun::grab), " ms").c_str());
    std::printf("    grab to the picture painted                        %s\n",
                format(column(&detail::QSnapRun::painted), " ms").c_str());
    std::printf("    screenshot reads until seen                        %s, each %s\n",
                format(column(&detail::QSnapRun::reads), "").c_str(),
                format(column(&detail::QSnapRun::readMs), " ms").c_str());
    for (size_t tool = 0; tool < session.tools.size(); ++tool) {
        std::vector<double> after, at, by;
        for (size_t run = 0; run < ours.size(); ++run) {
            after.push_back(ours[run].shownAfter / theirs[tool][run]);
            if (ours[run].shown)
                at.push_back(*ours[run].shown / theirs[tool][run]);
            by.push_back(ours[run].shownBy / theirs[tool][run]);
        }
        std::printf("  %-52s %s\n", session.tools[tool].name, format(spreadOf(theirs[tool]), " ms").c_str());
        const std::string shownRatio = at.empty() ? std::string("   -") : format(spreadOf(at), "x");
        std::printf("    q_snap / this, run by run: after %s, shown %s, by %s\n", format(spreadOf(after), "x").c_str(),
                    shownRatio.c_str(), format(spreadOf(by), "x").c_str());
    }
    return 0;
}

} // namespace qsnap::bench
