// From the press to the capture window on the screen on KWin, beside KWin's own
// interactive capture of the window under the same kind of press (what KDE's
// screenshot tool does for "window under cursor"), from the press to its pixels read
// from KWin's pipe, in turns within one run (WaylandBench.h says how). q_snap's forms
// and KWin desktop run in this process; the presses come from the fake-input client,
// and KWin's CaptureArea says what the screen shows.
// Run inside a KWin session that authorises it: bench/parts/kwin.sh starts one.
//   kwin_pick_bench X Y     (a point inside the window to capture, at the screen's left;
//                           q_snap's main window is put right of it)
#include "KWinReference.h"
#include "WaylandBench.h"
#include "desktop/wayland/KWinDesktop.h"

#include <QApplication>
#include <QScreen>

using namespace qsnap;
using namespace qsnap::bench;

namespace {

constexpr int Runs = 9;

std::optional<test::KWinClient> mainWindow()
{
    for (const test::KWinClient &window : test::windowsOf(QCoreApplication::applicationPid()))
        if (window.caption == MainForm->windowTitle() && !window.minimized)
            return window;
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BenchApplication application;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
        return 2;
    }
    const QPoint at(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt());
    // The window may not be on the screen yet.
    std::optional<test::KWinWindow> window;
    const bool shown = waitFor([&] { return bool(window = test::windowAt(at)); }, 15000);
    if (!shown || !test::screenShotsAllowed()) {
        std::fprintf(stderr, "no window at the point, or KWin refuses screenshots to this program\n");
        return 1;
    }
    auto kwin = std::make_unique<KWinDesktop>();
    const KWinDesktop &picker = *kwin;
    auto timed = std::make_unique<TimedDesktop>(std::move(kwin));
    TimedDesktop &desktop = *timed;
    setDesktop(std::move(timed));
    CreateForms();
    MainForm->show();
    // Right of the window to capture, so that the screen never shows its colours there.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect home(window->frame.right() + 20, 40, std::min(700, screen.right() - window->frame.right() - 30), 600);
    if (!waitFor([&] {
            const std::optional<test::KWinClient> main = mainWindow();
            if (main && main->frame != home)
                test::setFrame(main->uuid, home);
            return main && main->frame == home;
        })) {
        std::fprintf(stderr, "the main window did not come to %d,%d\n", home.x(), home.y());
        return 1;
    }

    Session session;
    session.shot = [](QRect area) { return test::capturedArea(area); };
    session.mainWindow = [] {
        const std::optional<test::KWinClient> main = mainWindow();
        return main ? std::optional<QRect>(main->frame) : std::nullopt;
    };
    session.armed = [&] {
        if (!picker.waitingForPress())
            return false;
        test::syncWithKWin();
        return true;
    };
    session.press = [at] { return test::pressAt(at); };
    session.tools.push_back({"KWin CaptureInteractive, press to pixels read", [at]() -> std::optional<double> {
                                 Clock::time_point pressed;
                                 const QImage pixels = test::capturedInteractively(at, [&] { pressed = Clock::now(); });
                                 const Clock::time_point read = Clock::now();
                                 if (pixels.isNull())
                                     return std::nullopt;
                                 return msBetween(pressed, read);
                             }});
    const QByteArray title =
        QStringLiteral("%1x%2 window (frame)").arg(window->frame.width()).arg(window->frame.height()).toLatin1();
    const int status = measure(session, desktop, title.constData(), Runs);
    DestroyForms();
    return status;
}
