// From the press to the capture window on the screen on a real headless sway, beside
// `grim -g "$(slurp)"` for the same window from the same kind of press, in turns
// within one run (WaylandBench.h says how). q_snap's forms and sway desktop run in
// this process; the presses come from the virtual pointer, and sway's own screen copy
// (wlr_screen_reader, grim where it is missing) says what the screen shows. slurp is
// given the window's client area on its input (as a user pipes in sway's tree), so
// that one press picks the same rectangle; the tool's time runs from the press to
// grim's file written, as PNG (its default) and as PPM (nothing to compress).
// Run inside a sway session: bench/parts/sway.sh starts one.
#include "SwaySession.h"
#include "WaylandBench.h"
#include "desktop/wayland/ScreenCopy.h"
#include "desktop/wayland/SwayDesktop.h"
#include "desktop/wayland/SwayIpc.h"
#include "desktop/wayland/SwayTree.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char **environ;

using namespace qsnap;
using namespace qsnap::bench;
using namespace qsnap::test;

namespace {

constexpr int Runs = 9;

QString geometry(QRect rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// What grim reads of a logical rectangle (scale 1), as RGB32; null when it failed.
QImage grimShot(QRect area)
{
    const std::optional<QByteArray> ppm =
        runTool(QStringLiteral("grim"), {QStringLiteral("-g"), geometry(area), QStringLiteral("-t"),
                                         QStringLiteral("ppm"), QStringLiteral("-")});
    QImage image;
    if (!ppm || !image.loadFromData(*ppm, "PPM"))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

// The screen read through wlr_screen_reader (bench/screencopy, q_snap's reader in a
// process of its own), a connection kept open: a read costs sway's next frame rather
// than starting grim. Safe from any thread.
class ScreenReader {
public:
    ScreenReader()
    {
        const QByteArray program = (QCoreApplication::applicationDirPath() + QStringLiteral("/wlr_screen_reader")).toLocal8Bit();
        int input[2], output[2];
        if (access(program.constData(), X_OK) != 0 || pipe2(input, O_CLOEXEC) != 0)
            return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        char *const arguments[] = {const_cast<char *>(program.constData()), nullptr};
        const bool started = posix_spawn(&pid_, program.constData(), &actions, nullptr, arguments, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        if (!started) {
            close(input[1]);
            close(output[0]);
            pid_ = 0;
            return;
        }
        toReader_ = input[1];
        fromReader_ = fdopen(output[0], "r");
    }
    ~ScreenReader()
    {
        if (!pid_)
            return;
        close(toReader_);
        fclose(fromReader_);
        waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return pid_ != 0; }

    QImage read(QRect area)
    {
        const std::lock_guard lock(mutex_);
        const QByteArray ask = QStringLiteral("%1 %2 %3 %4\n").arg(area.x()).arg(area.y()).arg(area.width())
                                   .arg(area.height()).toLatin1();
        if (write(toReader_, ask.constData(), size_t(ask.size())) != ask.size())
            return {};
        char header[128];
        int width = 0, height = 0;
        if (!fgets(header, sizeof header, fromReader_) || std::sscanf(header, "%d %d", &width, &height) != 2
            || width <= 0 || height <= 0)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            if (fread(image.scanLine(y), 4, size_t(width), fromReader_) != size_t(width))
                return {};
        return image;
    }

private:
    pid_t pid_ = 0;
    int toReader_ = -1;
    FILE *fromReader_ = nullptr;
    std::mutex mutex_;
};

// The main window's client area where sway has it.
std::optional<QRect> mainWindow()
{
    const std::optional<SwayWindow> window = swayWindow(MainForm->windowTitle());
    return window ? std::optional<QRect>(window->client) : std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qtApplication(argc, argv);
    BenchApplication application;
    auto sway = std::make_unique<SwayDesktop>();
    auto timed = std::make_unique<TimedDesktop>(std::move(sway));
    TimedDesktop &desktop = *timed;
    setDesktop(std::move(timed));
    Pointer pointer;
    if (!pointer.ready()) {
        std::fprintf(stderr, "sway_bench: no virtual pointer\n");
        return 1;
    }
    const QRect layout = swayLayout();
    // Clear of every window: slurp's overlay dims it while a pick waits.
    const QPoint bare = layout.bottomLeft() + QPoint(5, -5);
    const QImage bareShot = grimShot(QRect(bare, QSize(1, 1)));
    const auto overlayShown = [&] {
        const QImage now = grimShot(QRect(bare, QSize(1, 1)));
        return !now.isNull() && now != bareShot;
    };
    CreateForms();
    MainForm->show();
    // Floating right of the windows to capture.
    const QRect home(layout.left() + 1640, layout.top() + 40, 880, 600);
    if (!waitFor([&] {
            const std::optional<SwayWindow> main = swayWindow(MainForm->windowTitle());
            if (main && main->frame.topLeft() != home.topLeft())
                runTool(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] floating enable, resize set %2 %3, "
                                                                   "move position %4 %5")
                                                        .arg(main->id).arg(home.width()).arg(home.height())
                                                        .arg(home.x()).arg(home.y())});
            return main && main->frame.topLeft() == home.topLeft();
        })) {
        std::fprintf(stderr, "sway_bench: the main window did not come to its place\n");
        return 1;
    }
    QTemporaryDir dir;
    ScreenReader reader;
    std::printf("the screen read through %s\n", reader.ready() ? "a kept wlr-screencopy connection" : "grim");
    int status = 0;
    for (const QSize size : {QSize(800, 600), QSize(1600, 900)}) {
        SampleWindow sample(QStringLiteral("Bench %1x%2").arg(size.width()).arg(size.height()), size,
                            layout.topLeft() + QPoint(10, 10));
        if (!sample.shown()) {
            std::fprintf(stderr, "sway_bench: the sample window did not come up\n");
            return 1;
        }
        const QRect client = sample.place().client;
        pointer.moveTo(client.center());
        const auto click = [&] {
            pointer.press();
            pointer.release();
            return true;
        };
        // The tool from the press to its file written, checked to hold the window's client area.
        const auto grimSlurp = [&](const QStringList &options) {
            return [&, options]() -> std::optional<double> {
                const QString file = dir.filePath(QStringLiteral("grim.%1").arg(options.isEmpty() ? "png" : "ppm"));
                QFile::remove(file);
                QProcess tool;
                tool.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"),
                                                             QStringLiteral(R"sh(grim -g "$(slurp -r)" "$@")sh"),
                                                             QStringLiteral("sh")}
                                                     + options + QStringList{file});
                tool.write(geometry(client).toLatin1() + '\n');
                tool.closeWriteChannel();
                if (!waitFor(overlayShown))
                    return std::nullopt;
                const Clock::time_point pressed = Clock::now();
                click();
                if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
                    return std::nullopt;
                const Clock::time_point written = Clock::now();
                if (QImageReader(file).size() != client.size())
                    return std::nullopt;
                return msBetween(pressed, written);
            };
        };
        Session session;
        session.shot = reader.ready() ? ScreenWatch::Shot([&](QRect area) { return reader.read(area); })
                                      : ScreenWatch::Shot(grimShot);
        session.mainWindow = mainWindow;
        session.armed = overlayShown;
        session.press = click;
        session.tools.push_back({"grim -g \"$(slurp)\", press to PNG written", grimSlurp({})});
        session.tools.push_back({"the same with grim -t ppm", grimSlurp({QStringLiteral("-t"), QStringLiteral("ppm")})});
        const QByteArray title = QStringLiteral("%1x%2 window").arg(size.width()).arg(size.height()).toLatin1();
        status |= measure(session, desktop, title.constData(), Runs);
        // The grab's two parts alone, as it makes them: sway's tree, and the window's
        // pixels read through q_snap's kept wlr-screencopy connection into a bitmap.
        sway::ScreenCopy screen;
        std::vector<double> trees, reads;
        for (int run = 0; run < Runs; ++run) {
            Clock::time_point start = Clock::now();
            sway::parseTree(sway::request(sway::Request::GetTree));
            trees.push_back(msBetween(start, Clock::now()));
            start = Clock::now();
            screen.capture(client, 1);
            reads.push_back(msBetween(start, Clock::now()));
        }
        std::printf("  the grab's parts alone: sway's tree %s, the pixels through wlr-screencopy %s\n",
                    format(spreadOf(trees), " ms").c_str(), format(spreadOf(reads), " ms").c_str());
    }
    DestroyForms();
    return status;
}
