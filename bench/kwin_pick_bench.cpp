// The KWin pick in one process and one run, beside KWin's own D-Bus screenshot: a
// press through the fake-input client on a window of the given size, q_snap's pick
// and grab of it (without the 200 ms pause), the grab alone, and KWin's CaptureArea of
// the same frame read straight from its pipe, as KDE's own screenshot tool does.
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
    std::vector<double> pickToPicture, press, grab, kwin;
    for (int run = 0; run < Runs; ++run) {
        target.pressed = false;
        desktop.SetCapture(&target);
        if (!QTest::qWaitFor([&] { return desktop.waitingForPress(); }, 10000))
            return 1;
        test::syncWithKWin();
        QElapsedTimer timer;
        timer.start();
        test::pressAt(at);
        const double pressed = timer.nsecsElapsed() / 1e6;
        if (!QTest::qWaitFor([&] { return target.pressed; }, 10000))
            return 1;
        const WindowHandle handle = desktop.PickedWindow();
        QElapsedTimer grabTimer;
        grabTimer.start();
        const WindowPicture picture = desktop.GrabWindow(handle);
        grab.push_back(grabTimer.nsecsElapsed() / 1e6);
        pickToPicture.push_back(timer.nsecsElapsed() / 1e6);
        press.push_back(pressed);
        desktop.ReleaseCapture();
        if (picture.rect != window->frame)
            return 1;

        timer.start();
        const QImage reference = test::capturedArea(window->frame);
        kwin.push_back(timer.nsecsElapsed() / 1e6);
        if (reference.size() != window->frame.size())
            return 1;
    }
    const double kwinMs = median(kwin);
    std::printf("%dx%d window\n", window->frame.width(), window->frame.height());
    std::printf("  q_snap press to picture     %8.2f ms   (the press client alone %.2f ms)\n", median(pickToPicture),
                median(press));
    std::printf("  q_snap grab after the pick  %8.2f ms   %.2fx KWin's own call\n", median(grab), median(grab) / kwinMs);
    std::printf("  KWin CaptureArea, raw pipe  %8.2f ms\n", kwinMs);
    return 0;
}
