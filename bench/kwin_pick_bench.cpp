// The KWin pick in one process and one run, beside KWin's own D-Bus screenshots: a
// press through the fake-input client on a window, q_snap's pick and grab of it
// (without the 200 ms pause) beside KWin's interactive capture of the window under a
// press (what KDE's own screenshot tool does for "window under cursor"); then the grab
// alone beside KWin's CaptureArea of the same frame, taken in turns, each read
// straight from KWin's pipe.
// Run inside a KWin session that authorises it: bench/parts/kwin.sh starts one.
//   kwin_pick_bench X Y     (a point inside the window to pick)
#include "Application.h"
#include "KWinReference.h"
#include "wayland/KWinDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qsnap;

namespace {

constexpr int Runs = 11;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Receives the press that ends the pick.
class PressTarget : public QWidget {
public:
    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent *) override { pressed = true; }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TApplication application;
    Application = &application;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
        return 2;
    }
    const QPoint at(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt());
    // The window may not be on the screen yet.
    std::optional<test::KWinWindow> window;
    const bool shown = QTest::qWaitFor([&] { return bool(window = test::windowAt(at)); }, 15000);
    if (!shown || !test::screenShotsAllowed()) {
        std::fprintf(stderr, "no window at the point, or KWin refuses screenshots to this program\n");
        return 1;
    }
    KWinDesktop desktop;
    PressTarget target;
    std::vector<double> pickToPicture, kwinPick, grab, kwinGrab;
    QElapsedTimer timer;
    const auto timed = [&](std::vector<double> &times, const auto &work) {
        timer.start();
        const bool done = work();
        times.push_back(timer.nsecsElapsed() / 1e6);
        return done;
    };
    for (int run = 0; run < Runs; ++run) {
        target.pressed = false;
        desktop.SetCapture(&target);
        if (!QTest::qWaitFor([&] { return desktop.waitingForPress(); }, 10000))
            return 1;
        test::syncWithKWin();
        WindowHandle handle = 0;
        const bool picked = timed(pickToPicture, [&] {
            if (!test::pressAt(at) || !QTest::qWaitFor([&] { return target.pressed; }, 10000))
                return false;
            handle = desktop.PickedWindow();
            return desktop.GrabWindow(handle).rect == window->frame;
        });
        desktop.ReleaseCapture();
        if (!picked || !timed(kwinPick, [&] { return !test::capturedInteractively(at).isNull(); }))
            return 1;
        // In turns, so that neither always comes right after the pick.
        const auto ours = [&] { return timed(grab, [&] { return desktop.GrabWindow(handle).rect == window->frame; }); };
        const auto theirs = [&] {
            return timed(kwinGrab, [&] { return test::capturedArea(window->frame).size() == window->frame.size(); });
        };
        if (!(run % 2 ? ours() && theirs() : theirs() && ours()))
            return 1;
    }
    std::printf("%dx%d window\n", window->frame.width(), window->frame.height());
    std::printf("  q_snap press to picture     %8.2f ms   %.2fx KWin's interactive capture\n", median(pickToPicture),
                median(pickToPicture) / median(kwinPick));
    std::printf("  KWin CaptureInteractive     %8.2f ms\n", median(kwinPick));
    std::printf("  q_snap grab of the frame    %8.2f ms   %.2fx KWin's CaptureArea\n", median(grab),
                median(grab) / median(kwinGrab));
    std::printf("  KWin CaptureArea            %8.2f ms\n", median(kwinGrab));
    return 0;
}
