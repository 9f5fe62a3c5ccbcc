// From the press to the capture window on the screen on a real headless GNOME Shell,
// through q_snap's own shell extension, beside GNOME Shell's own screenshot of the same
// rectangle (org.gnome.Shell.Screenshot ScreenshotArea, from the call to its file
// written), in turns within one run (WaylandBench.h says how). q_snap's forms and
// GNOME desktop run in this process, for which the extension is installed as it is
// for q_snap; the presses come from mutter's remote desktop input.
// Run inside a GNOME session: bench/parts/gnome.sh starts one.
#include "GnomeInput.h"
#include "GnomeReference.h"
#include "WaylandBench.h"
#include "desktop/wayland/GnomeDesktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

using namespace qsnap;
using namespace qsnap::bench;
using namespace qsnap::test;

namespace {

constexpr int Runs = 9;

// Whether the extension's pick holds the desktop, waiting for the press.
bool pickWaits()
{
    return evalInShell(QStringLiteral("Main.modalCount")).value_or(QJsonValue()).toInt() > 0;
}

// The main window where the shell has it (q_snap's own title bar is left out).
std::optional<QRect> mainWindow()
{
    const std::optional<GnomeWindow> window = gnomeWindow(MainForm->windowTitle());
    return window ? std::optional<QRect>(window->client) : std::nullopt;
}

// GNOME Shell's own screenshot of `area` into a PNG file: from the call to the file
// written, checked to hold the area.
std::optional<double> shellScreenshot(QRect area, const QString &file)
{
    QFile::remove(file);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("ScreenshotArea"));
    call << area.x() << area.y() << area.width() << area.height() << false << file;
    const Clock::time_point asked = Clock::now();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    const Clock::time_point written = Clock::now();
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()
        || QImageReader(file).size() != area.size())
        return std::nullopt;
    return msBetween(asked, written);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qtApplication(argc, argv);
    BenchApplication application;
    if (!GnomeDesktop::available()) {
        std::fprintf(stderr, "gnome_pick_bench: q_snap's GNOME Shell extension does not answer\n");
        return 1;
    }
    auto timed = std::make_unique<TimedDesktop>(std::make_unique<GnomeDesktop>());
    TimedDesktop &desktop = *timed;
    setDesktop(std::move(timed));
    const QSize screen = screenSize();
    GnomeInput input(screen);
    if (!input.ready()) {
        std::fprintf(stderr, "gnome_pick_bench: no input: %s\n", qPrintable(input.error()));
        return 1;
    }
    CreateForms();
    MainForm->resize(880, 600);
    MainForm->show();
    // Right of the windows to capture.
    const QPoint home(1640, 60);
    // Moved until the shell has it there: it places a new window itself first.
    if (!placeWindow(MainForm->windowTitle(), home, [](const GnomeWindow &) { return true; })) {
        const std::optional<GnomeWindow> main = gnomeWindow(MainForm->windowTitle());
        std::fprintf(stderr, "gnome_pick_bench: the main window did not come to its place: %s\n",
                     main ? qPrintable(QStringLiteral("its frame is at %1,%2").arg(main->frame.x()).arg(main->frame.y()))
                          : "the shell does not have it");
        return 1;
    }
    QTemporaryDir dir;
    int status = 0;
    for (const QSize size : {QSize(800, 600), QSize(1600, 900)}) {
        SampleWindow sample(QStringLiteral("Bench %1x%2").arg(size.width()).arg(size.height()), size,
                            SampleWindow::Kind::Wayland, QPoint(10, 40));
        if (!sample.shown()) {
            std::fprintf(stderr, "gnome_pick_bench: the sample window did not come up\n");
            return 1;
        }
        const QRect client = sample.place().client;
        input.moveTo(client.center());
        Session session;
        session.shot = screenArea;
        session.mainWindow = mainWindow;
        session.armed = pickWaits;
        session.press = [&] { return input.press() && input.release(); };
        const QString file = dir.filePath(QStringLiteral("shell.png"));
        session.tools.push_back({"GNOME Shell's ScreenshotArea, call to PNG written",
                                 [&, client]() { return shellScreenshot(client, file); }});
        const QByteArray title = QStringLiteral("%1x%2 window").arg(size.width()).arg(size.height()).toLatin1();
        status |= measure(session, desktop, title.constData(), Runs);
    }
    DestroyForms();
    return status;
}
