// The window grab on a real X server, beside the ways other tools read the screen, in
// one process and one run: for each window size, the grab as q_snap's press handler
// makes it (the window picked at the press, the 200 ms pause, its picture; timed
// without the pause) for the first grab of a session and for later ones, the work it
// does during the pause (which must end within it), an MIT-SHM read into a fresh
// segment, the same into a segment kept from before (the floor), a plain GetImage and
// Qt's QScreen::grabWindow; then the grab encoded as BMP beside ImageMagick.
// With the argument "memory": the memory that twenty capture windows of 1920 x 1080
// grabs hold, beside their pixel bytes.
// Run inside an X session: bench/parts/grab.sh starts one.
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "codec/PictureCodecs.h"
#include "desktop/x11/ScreenReader.h"
#include "desktop/x11/X11Desktop.h"
#include "forms/Application.h"
#include "system/XcbSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace qsnap;
using x11::fetch;

namespace {

constexpr int Runs = 21;
// Sessions of their own for the first grab.
constexpr int FirstRuns = 9;
constexpr int ToolRuns = 5;
const QPoint WindowAt(20, 20);

// A file's bytes in memory allocated once: the encoder is timed, not the page faults
// of a fresh buffer.
class ReusedSink final : public codec::ByteSink {
public:
    explicit ReusedSink(size_t capacity) : buffer_(capacity) {}
    void rewind() { used_ = 0; }
    void write(const void *data, size_t size) override
    {
        if (size > buffer_.size() - used_)
            buffer_.resize(used_ + size);
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    }
    size_t used() const { return used_; }

private:
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

double median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(times));
}

// The pause between the press and the grab.
constexpr std::chrono::milliseconds Pause(200);
// How long before a press the last grab ended, at the least: a user arms the next
// capture once the last one is on the screen.
constexpr std::chrono::milliseconds BetweenGrabs(100);

// The grab as the press handler makes it: the window picked at the press, the pause,
// then its picture, kept in `kept`. Timed without the pause.
double pickAndGrabMs(X11Desktop &desktop, std::vector<codec::Bitmap> &kept)
{
    std::this_thread::sleep_for(BetweenGrabs);
    const auto pickStart = std::chrono::steady_clock::now();
    const WindowHandle window = desktop.PickedWindow();
    const auto pickEnd = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(Pause);
    const auto grabStart = std::chrono::steady_clock::now();
    kept.push_back(desktop.GrabWindow(window));
    const auto grabEnd = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>((pickEnd - pickStart) + (grabEnd - grabStart)).count();
}

void sync(xcb_connection_t *c)
{
    fetch(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
}

// A window of another program: override-redirect so it sits exactly where asked.
xcb_window_t showWindow(xcb_connection_t *c, xcb_screen_t *screen, QSize size)
{
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {0x336699, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(WindowAt.x()), int16_t(WindowAt.y()),
                      uint16_t(size.width()), uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(WindowAt.x() + size.width() / 2),
                     int16_t(WindowAt.y() + size.height() / 2));
    sync(c);
    return window;
}

// What a tool without a kept segment pays: make, attach, read, detach, free.
void readFreshSegment(xcb_connection_t *c, xcb_window_t root, QRect rect)
{
    const size_t size = size_t(rect.width()) * rect.height() * 4;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void *memory = shmat(id, nullptr, 0);
    const uint32_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, uint32_t(id), 0);
    fetch(xcb_shm_get_image_reply, c,
          xcb_shm_get_image(c, root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                            uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0));
    xcb_shm_detach(c, segment);
    sync(c);
    shmdt(memory);
    shmctl(id, IPC_RMID, nullptr);
}

struct KeptSegment {
    int id = -1;
    void *memory = nullptr;
    uint32_t segment = 0;
};

KeptSegment keepSegment(xcb_connection_t *c, size_t size)
{
    KeptSegment kept;
    kept.id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    kept.memory = shmat(kept.id, nullptr, 0);
    kept.segment = xcb_generate_id(c);
    xcb_shm_attach(c, kept.segment, uint32_t(kept.id), 0);
    sync(c);
    shmctl(kept.id, IPC_RMID, nullptr);
    return kept;
}

void benchSize(X11Desktop &desktop, xcb_connection_t *c, xcb_screen_t *screen, QSize size, const QString &work)
{
    const xcb_window_t window = showWindow(c, screen, size);
    const QRect rect(WindowAt, size);
    std::printf("%dx%d window\n", size.width(), size.height());

    // Every result is kept, as a capture window keeps its picture: each read lands in
    // memory the process has not used before, and freeing is no part of it.
    std::vector<codec::Bitmap> kept;
    kept.reserve(Runs + FirstRuns);
    // The first grab of a session: a desktop of its own, armed, then picked and grabbed.
    std::vector<double> firstTimes;
    for (int i = 0; i < FirstRuns; ++i) {
        X11Desktop fresh;
        QWidget armedBy;
        fresh.SetCapture(&armedBy);
        firstTimes.push_back(pickAndGrabMs(fresh, kept));
        fresh.ReleaseCapture();
    }
    const codec::Bitmap &first = kept.back();
    if (QSize(first.width, first.height) != size) {
        std::printf("  the grab found a %dx%d window, not ours\n", first.width, first.height);
        return;
    }
    QWidget armedBy;
    desktop.SetCapture(&armedBy);
    std::vector<double> laterTimes;
    for (int i = 0; i < Runs; ++i)
        laterTimes.push_back(pickAndGrabMs(desktop, kept));
    desktop.ReleaseCapture();
    const double firstMs = median(firstTimes);
    const double grabMs = median(laterTimes);
    codec::Bitmap grabbed = std::move(kept.back());
    kept.clear();
    // The work the grab does during the pause, with none: prepared, then read at once,
    // the read waiting for the preparation.
    x11::ScreenReader reader(c, screen);
    std::vector<double> pauseWorkTimes;
    for (int i = 0; i < FirstRuns; ++i) {
        std::this_thread::sleep_for(BetweenGrabs);
        const auto start = std::chrono::steady_clock::now();
        reader.prepare(rect);
        kept.push_back(reader.read(rect));
        pauseWorkTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    kept.clear();
    const double pauseWorkMs = median(pauseWorkTimes);
    const double pauseWorkMostMs = *std::max_element(pauseWorkTimes.begin(), pauseWorkTimes.end());
    const double freshMs = medianMs(Runs, [&] { readFreshSegment(c, screen->root, rect); });
    const KeptSegment segment = keepSegment(c, size_t(size.width()) * size.height() * 4);
    const double floorMs = medianMs(Runs, [&] {
        fetch(xcb_shm_get_image_reply, c,
              xcb_shm_get_image(c, screen->root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.segment, 0));
    });
    // The same read as the grab's comes: after the pause, with the server and this
    // process idle for 200 ms.
    std::vector<double> pausedTimes;
    for (int i = 0; i < Runs; ++i) {
        std::this_thread::sleep_for(Pause);
        const auto start = std::chrono::steady_clock::now();
        fetch(xcb_shm_get_image_reply, c,
              xcb_shm_get_image(c, screen->root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.segment, 0));
        pausedTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double pausedFloorMs = median(std::move(pausedTimes));
    xcb_shm_detach(c, segment.segment);
    shmdt(segment.memory);
    const double plainMs = medianMs(Runs, [&] {
        fetch(xcb_get_image_reply, c,
              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                            uint16_t(rect.width()), uint16_t(rect.height()), ~0u));
    });
    QScreen *qscreen = QGuiApplication::primaryScreen();
    qscreen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()); // warm
    std::vector<QPixmap> pixmaps;
    pixmaps.reserve(Runs);
    const double qtMs = medianMs(Runs, [&] {
        pixmaps.push_back(qscreen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()));
    });
    pixmaps.clear();

    std::printf("  q_snap grab, later          %8.2f ms   %.2fx the kept-segment floor, %.2fx after a pause (target <= 3x)\n",
                grabMs, grabMs / floorMs, grabMs / pausedFloorMs);
    std::printf("  q_snap grab, first          %8.2f ms   %.2fx the kept-segment floor, %.2fx after a pause (target <= 3x)\n",
                firstMs, firstMs / floorMs, firstMs / pausedFloorMs);
    std::printf("  work done in the pause      %8.2f ms   (prepared, then read at once): %.0f%% of the %lld ms pause, "
                "%.0f%% in the slowest of %d\n",
                pauseWorkMs, 100 * pauseWorkMs / double(Pause.count()), static_cast<long long>(Pause.count()),
                100 * pauseWorkMostMs / double(Pause.count()), FirstRuns);
    std::printf("  MIT-SHM, fresh segment      %8.2f ms\n", freshMs);
    std::printf("  MIT-SHM, kept segment       %8.2f ms   (floor: reads one after the other)\n", floorMs);
    std::printf("  the same, after a pause     %8.2f ms   (floor: each read 200 ms after the last)\n", pausedFloorMs);
    std::printf("  GetImage                    %8.2f ms\n", plainMs);
    std::printf("  QScreen::grabWindow (warm)  %8.2f ms   q_snap is %.2fx its time (target < 1)\n", qtMs,
                grabMs / qtMs);

    // The same grab as a BMP file's bytes, in memory.
    ReusedSink sink(54 + grabbed.stride * size_t(grabbed.height));
    const double encodeMs = medianMs(Runs, [&] {
        sink.rewind();
        codec::writeBmp(grabbed, sink);
    });
    const size_t fileBytes = sink.used();
    QFile raw(work + QStringLiteral("/grab.bgra"));
    raw.open(QIODevice::WriteOnly);
    raw.write(reinterpret_cast<const char *>(grabbed.pixels.data()), qint64(grabbed.pixels.size()));
    raw.close();
    const QStringList convertArguments{QStringLiteral("-size"),
                                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                                       QStringLiteral("-depth"), QStringLiteral("8"),
                                       QStringLiteral("bgra:") + raw.fileName(),
                                       QStringLiteral("bmp3:") + work + QStringLiteral("/grab.bmp")};
    const double imageMagickMs = medianMs(ToolRuns, [&] {
        QProcess::execute(QStringLiteral("convert"), convertArguments);
    });
    std::printf("  BMP encoding                %8.2f ms   %5.2f GB/s (target >= 1)\n", encodeMs,
                double(fileBytes) / (encodeMs * 1e6));
    std::printf("  ImageMagick convert to BMP  %8.2f ms   (process start included); q_snap is %.0fx faster\n",
                imageMagickMs, imageMagickMs / encodeMs);
    xcb_destroy_window(c, window);
    sync(c);
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Lets the windows map and paint.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Twenty grabs the way a capture makes them: into the staging picture, then into a
// new capture window each.
int measureMemory()
{
    constexpr int Grabs = 20;
    const QRect area(0, 0, 1920, 1080);
    TApplication application;
    application.Title = QStringLiteral("q_snap");
    Application = &application;
    CreateForms();
    MainForm->show();
    settle();
    const x11::Connection connection(xcb_connect(nullptr, nullptr));
    x11::ScreenReader reader(connection.get(), x11::defaultScreen(connection.get()));
    const long idleKb = residentKb();
    for (int i = 0; i < Grabs; ++i) {
        MainForm->Image1->Picture().Assign(reader.read(area));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        QCoreApplication::processEvents();
    }
    settle();
    const long heldKb = residentKb() - idleKb;
    const double pixelKb = double(Grabs) * area.width() * area.height() * 4 / 1024;
    std::printf("twenty 1920x1080 grabs in capture windows\n");
    std::printf("  resident: idle %.1f MB, with the grabs %.1f MB more; their pixels %.1f MB: %.2fx (target <= 1.2x)\n",
                idleKb / 1024.0, heldKb / 1024.0, pixelKb / 1024, heldKb / pixelKb);
    DestroyForms();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!x11::applicationConnection()) {
        std::fprintf(stderr, "grab_bench needs the xcb platform and an X display\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "memory") == 0)
        return measureMemory();
    // The other program's window and the reference reads go over a plain connection,
    // as q_snap's own reads do; on Qt's, every answer passes through Qt's event thread.
    const x11::Connection reference(xcb_connect(nullptr, nullptr));
    xcb_connection_t *c = reference.get();
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "grab_bench cannot open a connection of its own\n");
        return 1;
    }
    xcb_screen_t *screen = x11::defaultScreen(c);
    X11Desktop desktop;
    std::printf("screen %dx%d, depth %d, MIT-SHM %s\n", screen->width_in_pixels, screen->height_in_pixels,
                screen->root_depth, x11::ScreenReader(c, screen).sharesMemory() ? "yes" : "no");
    QTemporaryDir work;
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)})
        benchSize(desktop, c, screen, size, work.path());
    return 0;
}
