// The pick on a real headless sway, beside grim in the same run: for each window
// size, the time from the press to the picture in q_snap's hands (slurp ends, the
// layout tree read, grim's pixels decoded into a bitmap; without the 200 ms pause),
// the grab's share of it, and grim alone reading the same rectangle, as PPM on a
// pipe and as a PNG file. The ratio is the press-to-picture time over grim's PPM.
// Run inside a sway session: bench/parts/sway.sh starts one.
#include "Application.h"
#include "SwaySession.h"
#include "wayland/SwayDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qsnap;
using namespace qsnap::test;

namespace {

constexpr int Runs = 9;

class PressRecorder : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

QString geometry(QRect rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TApplication app;
    Application = &app;
    SwayDesktop desktop;
    Pointer pointer;
    if (!pointer.ready()) {
        std::fprintf(stderr, "sway_bench: no virtual pointer\n");
        return 1;
    }
    const QRect layout = swayLayout();
    const QPoint bare = layout.bottomRight() - QPoint(5, 5);
    QTemporaryDir dir;
    std::printf("%-12s %16s %14s %14s %14s %8s\n", "window", "press-to-picture", "of which grab", "grim -t ppm",
                "grim png", "ratio");
    for (const QSize size : {QSize(800, 600), QSize(1600, 900)}) {
        SampleWindow sample(QStringLiteral("Bench %1x%2").arg(size.width()).arg(size.height()), size,
                            layout.topLeft() + QPoint(10, 10));
        if (!sample.shown()) {
            std::fprintf(stderr, "sway_bench: the sample window did not come up\n");
            return 1;
        }
        const QRect client = sample.place().client;
        pointer.moveTo(client.center());
        const uint32_t bareColour = grimPixel(bare).value_or(0);
        std::vector<double> picks, grabs, ppm, png;
        for (int run = 0; run < Runs; ++run) {
            PressRecorder recorder;
            desktop.SetCapture(&recorder);
            if (!waitForPixelChange(bare, bareColour)) {
                std::fprintf(stderr, "sway_bench: slurp's overlay did not come up\n");
                return 1;
            }
            WindowPicture picture;
            picks.push_back(timed([&] {
                pointer.press();
                pointer.release();
                while (recorder.presses == 0)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                const WindowHandle picked = desktop.PickedWindow();
                grabs.push_back(timed([&] { picture = desktop.GrabWindow(picked); }));
            }));
            desktop.ReleaseCapture();
            if (picture.picture.width != client.width()) {
                std::fprintf(stderr, "sway_bench: the pick gave %d pixels wide, not %d\n", picture.picture.width,
                             client.width());
                return 1;
            }
            ppm.push_back(timed([&] {
                runTool(QStringLiteral("grim"), {QStringLiteral("-g"), geometry(client), QStringLiteral("-t"),
                                                 QStringLiteral("ppm"), QStringLiteral("-")});
            }));
            png.push_back(timed([&] {
                runTool(QStringLiteral("grim"), {QStringLiteral("-g"), geometry(client), dir.filePath("grim.png")});
            }));
        }
        const double pick = median(picks);
        std::printf("%4dx%-7d %13.1f ms %11.1f ms %11.1f ms %11.1f ms %7.2fx\n", size.width(), size.height(), pick,
                    median(grabs), median(ppm), median(png), pick / median(ppm));
    }
    return 0;
}
