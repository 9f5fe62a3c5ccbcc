// q_snap's capture on a headless GNOME Shell through q_snap's own shell extension:
// the real forms armed in-process (the extension installed for this test program, as
// it is for the installed q_snap), the press made by the shell's remote-desktop input,
// and every picture compared with the shell's own screenshot of the same rectangle.
#include "GnomeInput.h"
#include "GnomeReference.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "ShownPicture.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "desktop/DesktopServices.h"
#include "desktop/wayland/GnomeDesktop.h"
#include "output/NumberSave.h"
#include "system/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qsnap;
using namespace qsnap::test;

namespace {

// Whether a pick holds the desktop: the extension's grab is the shell's modal one.
bool pickWaits()
{
    return evalInShell(QStringLiteral("Main.modalCount")).value_or(QJsonValue()).toInt() > 0;
}

// `text` as a JavaScript string literal.
QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// How many windows of this process the shell draws (a transparent one it does not).
int ourWindowsDrawn()
{
    return evalInShell(QStringLiteral("global.get_window_actors().filter(a => a.meta_window.get_pid() === %1 && a.visible && a.opacity > 0).length")
                           .arg(QCoreApplication::applicationPid()))
        .value_or(QJsonValue(-1))
        .toInt();
}

// Whether the shell draws the window titled `title` in full (mapped, faded in).
bool drawnByShell(const QString &title)
{
    return evalInShell(QStringLiteral("global.get_window_actors().some(a => a.meta_window.get_title() === %1 && a.visible && a.opacity === 255)")
                           .arg(jsString(title)))
        .value_or(QJsonValue(false))
        .toBool();
}

// Has the shell write to `file`, as PNG, what it paints of the client area of our
// window titled `title` at the moment that window is drawn again (made opaque): the
// first frame the user sees of it after a capture.
bool shootWhenDrawnAgain(const QString &title, const QString &file)
{
    return evalInShell(QStringLiteral(R"((() => {
            const actor = global.get_window_actors().find(a => a.meta_window.get_pid() === %1 && a.meta_window.get_title() === %2);
            if (!actor)
                return false;
            const id = actor.connect('notify::opacity', () => {
                if (actor.opacity !== 255)
                    return;
                actor.disconnect(id);
                const window = actor.meta_window;
                const client = window.frame_rect_to_client_rect(window.get_frame_rect());
                const part = Gio.File.new_for_path(%3 + '.part');
                const stream = part.replace(null, false, Gio.FileCreateFlags.NONE, null);
                new Shell.Screenshot().screenshot_area(client.x, client.y, client.width, client.height, stream,
                    (shot, result) => {
                        shot.screenshot_area_finish(result);
                        stream.close(null);
                        part.move(Gio.File.new_for_path(%3), Gio.FileCopyFlags.OVERWRITE, null, null);
                    });
            });
            return true;
        })())")
                           .arg(QCoreApplication::applicationPid())
                           .arg(jsString(title), jsString(file)))
        .value_or(QJsonValue(false))
        .toBool();
}

const QString ExtensionUuid = QStringLiteral("q_snap@example.org");

// Has GNOME Shell turn q_snap's extension on or off, as the Extensions app does.
bool setExtensionEnabled(bool enabled)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                       QStringLiteral("org.gnome.Shell.Extensions"),
                                                       enabled ? QStringLiteral("EnableExtension") : QStringLiteral("DisableExtension"));
    call << ExtensionUuid;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// This program runs as one of these parts, named by QSNAP_PICK_TEST_PART; the tests
// when it is unset.
const char *const PartVariable = "QSNAP_PICK_TEST_PART";
const QString ArmedPart = QStringLiteral("armed");
const QString ShellEndsWhileArmedPart = QStringLiteral("shell-ends-while-armed");

// Starts this program as q_snap armed from its toolbar, in a process of its own.
void startArmed(QProcess &armed)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(PartVariable), ArmedPart);
    armed.setProcessEnvironment(environment);
    armed.setProcessChannelMode(QProcess::ForwardedChannels);
    armed.start(QCoreApplication::applicationFilePath(), {});
}

enum class Target { XWindow, WaylandWindow };
enum class CallOff { Escape, ExtensionTurnedOff };

} // namespace

Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(CallOff)

class GnomePickTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<GnomeInput> input;
    // Another program's windows: an X client the shell frames, and a native Wayland
    // client without a title bar of its own.
    std::unique_ptr<SampleWindow> xWindow;
    std::unique_ptr<SampleWindow> waylandWindow;
    // Where no window is, away from the shell's top bar.
    const QPoint bare{1200, 980};

    GnomeWindow place(Target target) const
    {
        return (target == Target::XWindow ? xWindow : waylandWindow)->place();
    }

    // Arms a capture from the toolbar and waits until the shell holds the desktop for
    // the press, with q_snap off the screen.
    bool arm()
    {
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        return QTest::qWaitFor(pickWaits, Generous) && ourWindowsDrawn() == 0;
    }

    // Arms, presses at `at` and waits for the capture window the press makes; returns
    // what the shell painted of q_snap's main window (its client area) the moment it
    // drew that window again: the first frame the user sees of q_snap after the press.
    QImage captureSeeingFirstFrame(QPoint at)
    {
        const QString file = dir.filePath(QStringLiteral("first-frame.png"));
        QFile::remove(file);
        // Set before the capture: leaving the screen makes the window transparent, not opaque.
        if (!shootWhenDrawnAgain(MainForm->windowTitle(), file) || !captureAt(at))
            return {};
        QImage first;
        return QTest::qWaitFor([&] { return !(first = QImage(file)).isNull(); }, Generous) ? first : QImage();
    }

    // Where `frame` (q_snap's main window's client area) differs from `expected` where
    // the main window shows `part`; empty when alike.
    static QString shownIn(const QImage &frame, QWidget *part, const QImage &expected)
    {
        const QRect shown = QRect(part->mapTo(MainForm, QPoint(0, 0)), expected.size()).intersected(frame.rect());
        if (shown.width() < 20 || shown.height() < 20)
            return QStringLiteral("too little of it lies in q_snap's window");
        return pictureDifference(frame, shown.topLeft(), expected.copy(QRect(QPoint(), shown.size())));
    }

    // Arms, presses `button` at `at` and waits for the capture window the press makes.
    bool captureAt(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const int before = MainForm->MDIChildCount();
        return arm() && input->click(at, button)
               && QTest::qWaitFor([&] { return MainForm->MDIChildCount() == before + 1 && ourWindowsDrawn() > 0; }, Generous);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        input = std::make_unique<GnomeInput>(screenSize());
        QVERIFY2(input->ready(), qPrintable(input->error()));
        xWindow = std::make_unique<SampleWindow>(QStringLiteral("x-target"), QSize(300, 200), SampleWindow::Kind::X11,
                                                 QPoint(100, 100));
        // Tall enough for the extension to hand it over in strips where the machine has
        // more than one processor.
        waylandWindow = std::make_unique<SampleWindow>(QStringLiteral("wayland-target"), QSize(320, 300),
                                                       SampleWindow::Kind::Wayland, QPoint(600, 150));
        QVERIFY2(xWindow->shown() && waylandWindow->shown(), "the shell shows no target window");
        // The shell frames the X client: its title bar lies above the client.
        QVERIFY2(place(Target::XWindow).client.top() > place(Target::XWindow).frame.top(),
                 "the X client has no frame of the shell's");

        // The numbered-save window saves into the folder the program started in.
        QVERIFY(QDir::setCurrent(dir.path()));
        CreateForms();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        QVERIFY2(dynamic_cast<GnomeDesktop *>(&qsnap::desktop()), "q_snap did not choose its GNOME Shell extension");
        // q_snap's window lies over both targets while it is away: what a transparent
        // window of q_snap's covers must still be painted (mutter once left it unpainted,
        // and the shell's pictures there came out black or stale).
        QVERIFY(placeWindow(MainForm->windowTitle(), QPoint(40, 60),
                            [](const GnomeWindow &) { return drawnByShell(MainForm->windowTitle()); }));
        const QRect main = gnomeWindow(MainForm->windowTitle()).value_or(GnomeWindow{}).frame;
        QVERIFY2(main.contains(place(Target::XWindow).frame) && main.contains(place(Target::WaylandWindow).frame),
                 "q_snap's window does not cover the targets");
    }

    // A press on the title bar gives the window with its frame; a press inside gives
    // the client area; any button picks. Each picture is what the shell's own
    // screenshot shows of that rectangle, and the capture window shows it as it is.
    void pickOnWindow_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("onTitleBar");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("X client, title bar") << Target::XWindow << true << Qt::LeftButton;
        QTest::newRow("X client, inside") << Target::XWindow << false << Qt::LeftButton;
        QTest::newRow("X client, inside, right button") << Target::XWindow << false << Qt::RightButton;
        // A native client is all client to the shell, its own title bar included: the
        // window without its shadow, wherever the press.
        QTest::newRow("Wayland client, top edge") << Target::WaylandWindow << true << Qt::LeftButton;
        QTest::newRow("Wayland client, inside") << Target::WaylandWindow << false << Qt::MiddleButton;
    }

    void pickOnWindow()
    {
        QFETCH(Target, target);
        QFETCH(bool, onTitleBar);
        QFETCH(Qt::MouseButton, button);
        const GnomeWindow window = place(target);
        const bool framed = window.client != window.frame;
        const QPoint at = onTitleBar ? QPoint(window.frame.center().x(), window.frame.top() + 8) : window.client.center();
        const QRect expected = onTitleBar && framed ? window.frame : window.client;

        QVERIFY(arm());
        // What the screen shows there while q_snap is away, read by the shell itself.
        const QImage reference = screenArea(expected);
        QVERIFY(!reference.isNull());
        const int before = MainForm->MDIChildCount();
        QVERIFY(input->click(at, button));
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->MDIChildCount() == before + 1 && ourWindowsDrawn() > 0, Generous);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        const QImage picture = MainForm->ActiveMDIChild()->Image1->Picture().image();
        QCOMPARE(picture.size(), expected.size());
        const QString differs = pictureDifference(picture, QPoint(), reference.convertToFormat(picture.format()));
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("not what the shell shows: ") + differs));
        // And what the window itself draws: the shell's reference comes from the same
        // paint of the stage, and was wrong with it once.
        const QString own = pictureDifference(picture, window.client.topLeft() - expected.topLeft(),
                                              SampleWindow::content(window.client.size()).convertToFormat(picture.format()));
        QVERIFY2(own.isEmpty(), qPrintable(QStringLiteral("not what the window draws: ") + own));
        QVERIFY(!pickWaits());
    }

    // The capture window on the screen, as the shell composites it: the picture
    // exactly, opaque, whatever lies behind q_snap's window; and so from the first
    // frame that shows q_snap again, not after a frame of the window as it was.
    void captureWindowShowsThePicture()
    {
        const QImage first = captureSeeingFirstFrame(place(Target::WaylandWindow).client.center());
        QVERIFY2(!first.isNull(), "no capture, or the shell wrote no picture of q_snap coming back");
        TMDIChild *child = MainForm->ActiveMDIChild();
        const QImage picture = child->Image1->Picture().image();
        const QString firstDiffers = shownIn(first, child->Image1, picture);
        QVERIFY2(firstDiffers.isEmpty(), qPrintable(QStringLiteral("the first frame of q_snap back: ") + firstDiffers));

        QString differs = QStringLiteral("q_snap's window is not on the screen");
        const bool same = QTest::qWaitFor([&] {
            const std::optional<GnomeWindow> main = gnomeWindow(MainForm->windowTitle());
            if (!main)
                return false;
            const QPoint at = main->client.topLeft() + child->Image1->mapTo(MainForm, QPoint(0, 0));
            const QRect shown = QRect(at, picture.size()).intersected(main->client);
            const QImage screen = screenArea(shown);
            differs = screen.isNull() ? QStringLiteral("no screenshot")
                                      : pictureDifference(screen, QPoint(), picture.copy(QRect(QPoint(), shown.size())));
            return differs.isEmpty();
        }, Generous);
        QVERIFY2(same, qPrintable(differs));

        // Closed, it leaves the screen: q_snap's window still takes new frames after
        // it was away.
        const std::optional<GnomeWindow> main = gnomeWindow(MainForm->windowTitle());
        QVERIFY(main);
        const QPoint at = main->client.topLeft() + child->Image1->mapTo(MainForm, QPoint(0, 0));
        const QRect shown = QRect(at, QSize(40, 40)).intersected(main->client);
        const QImage before = screenArea(shown);
        QVERIFY(!before.isNull());
        qDeleteAll(MainForm->MDIClient->subWindowList());
        QVERIFY2(QTest::qWaitFor([&] { const QImage now = screenArea(shown); return !now.isNull() && now != before; },
                                 Generous),
                 "the closed capture window stays on the screen");
    }

    // A press where no window is gives the empty capture window, as on X11, there in
    // the first frame that shows q_snap again too.
    void pressOnBareDesktop()
    {
        const QImage first = captureSeeingFirstFrame(bare);
        QVERIFY2(!first.isNull(), "no capture, or the shell wrote no picture of q_snap coming back");
        TMDIChild *child = MainForm->ActiveMDIChild();
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        QVERIFY(child->Image1->Picture().HasGraphic());
        QCOMPARE(child->Image1->Picture().Width(), 0);
        const QString firstDiffers = shownIn(first, child->widget(), child->widget()->grab().toImage());
        QVERIFY2(firstDiffers.isEmpty(), qPrintable(QStringLiteral("the first frame of q_snap back: ") + firstDiffers));
    }

    void pickCalledOff_data()
    {
        QTest::addColumn<CallOff>("callOff");
        QTest::newRow("Escape") << CallOff::Escape;
        QTest::newRow("the extension turned off") << CallOff::ExtensionTurnedOff;
    }

    // Escape calls the pick off, and so does GNOME Shell turning the extension off (as
    // it does when the screen locks): q_snap comes back as it was, no capture window,
    // no message, and the desktop is free again.
    void pickCalledOff()
    {
        QFETCH(CallOff, callOff);
        const int before = MainForm->MDIChildCount();
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QVERIFY(arm());
        // The extension on again for the tests after, however this one ends.
        const auto turnBackOn = qScopeGuard([callOff] {
            if (callOff == CallOff::ExtensionTurnedOff
                && !(setExtensionEnabled(true)
                     && QTest::qWaitFor([] { return sessionBusHas(QStringLiteral("org.qsnap.Shell")); }, Generous)))
                qWarning("q_snap's extension did not come back on: the tests after fail for that");
        });
        if (callOff == CallOff::Escape)
            QVERIFY(input->key(0xff1b)); // XK_Escape
        else
            QVERIFY(setExtensionEnabled(false));
        // Turned off, the extension draws q_snap's windows before q_snap has its answer.
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->Label1->text() == u"0" && ourWindowsDrawn() > 0, Generous);
        QCOMPARE(MainForm->MDIChildCount(), before);
        QVERIFY(!pickWaits());
        QVERIFY2(seen.text.isEmpty(), qPrintable(seen.text));
        forgetPendingModalActions();
    }

    // Only the q_snap the extension was installed with is served: another program of
    // the session is refused and the desktop is not held.
    void otherCallersAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("pick") << "org.qsnap.Shell.Pick" << QStringList();
        QTest::newRow("grab") << "org.qsnap.Shell.Grab" << QStringList{QStringLiteral("@ah []")};
        QTest::newRow("cancel") << "org.qsnap.Shell.Cancel" << QStringList();
    }

    void otherCallersAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, arguments);
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                         QStringLiteral("--dest"), QStringLiteral("org.qsnap.Shell"),
                                                         QStringLiteral("--object-path"), QStringLiteral("/org/qsnap/Shell"),
                                                         QStringLiteral("--method"), method}
                                                 + arguments);
        QVERIFY(gdbus.waitForFinished(Generous));
        QVERIFY(gdbus.exitCode() != 0);
        const QByteArray error = gdbus.readAllStandardError();
        QVERIFY2(error.contains("org.freedesktop.DBus.Error.AccessDenied"), error.constData());
        QVERIFY(!pickWaits());
    }

    // A q_snap that goes away while armed leaves the desktop free: nobody is left
    // with a screen that takes no press.
    void callerGoneFreesTheDesktop()
    {
        QProcess armed;
        startArmed(armed);
        QVERIFY(armed.waitForStarted());
        QVERIFY2(QTest::qWaitFor(pickWaits, Generous), "the second process did not arm");
        armed.kill();
        armed.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!pickWaits(), Generous);
    }

    // Each of q_snap's windows comes back from a capture where the user had put it, at
    // its size: the shell only stopped drawing them meanwhile.
    void windowsComeBackWhereTheyWere()
    {
        NumberSave->Show();
        QVERIFY(QTest::qWaitForWindowExposed(NumberSave));
        const QList<QPair<QString, QPoint>> places{{MainForm->windowTitle(), QPoint(620, 430)},
                                                   {NumberSave->windowTitle(), QPoint(1000, 60)}};
        // Placed once the shell draws them: a window not yet mapped is placed anew then.
        for (const auto &[title, origin] : places)
            QVERIFY2(placeWindow(title, origin, [&title](const GnomeWindow &) { return drawnByShell(title); }),
                     qPrintable(title));
        const GnomeWindow mainBefore = *gnomeWindow(MainForm->windowTitle());
        const GnomeWindow numberBefore = *gnomeWindow(NumberSave->windowTitle());
        QVERIFY(captureAt(place(Target::WaylandWindow).client.center()));
        QTRY_COMPARE_WITH_TIMEOUT(ourWindowsDrawn(), 2, Generous);
        QCOMPARE(gnomeWindow(MainForm->windowTitle())->frame, mainBefore.frame);
        QCOMPARE(gnomeWindow(NumberSave->windowTitle())->frame, numberBefore.frame);
        NumberSave->hide();
    }

    // Auto-save after a grab through the save dialog, and the numbered save of the
    // capture window: both files hold the picture the shell showed.
    void savedAfterGrab()
    {
        const QString path = dir.filePath(QStringLiteral("x-target.bmp"));
        MainForm->AutoSave(nullptr);
        typeIntoNextFileDialog(path);
        const QRect client = place(Target::XWindow).client;
        const bool captured = captureAt(client.center());
        MainForm->AutoSave(nullptr);
        QVERIFY(captured);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), Generous);
        const QImage picture = MainForm->ActiveMDIChild()->Image1->Picture().image();
        const QImage saved(path);
        QCOMPARE(saved.size(), client.size());
        QString differs = pictureDifference(saved, QPoint(), picture.convertToFormat(saved.format()));
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("the saved file differs: ") + differs));

        // Dropped on the numbered-save window, as the drop event does; its save dialog
        // accepted with the numbered name it proposes.
        NumberSave->NumFName->setText(QStringLiteral("shot"));
        confirmNextFileDialog();
        NumberSave->Image1DragDrop(NumberSave->Image1, nullptr, 10, 10);
        const QImage numbered(dir.filePath(QStringLiteral("shot00.bmp")));
        QCOMPARE(numbered.size(), client.size());
        differs = pictureDifference(numbered, QPoint(), picture.convertToFormat(numbered.format()));
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("the numbered file differs: ") + differs));
    }
};

// The armed part (startArmed()): q_snap's forms, armed from the toolbar as the user
// leaves them, until the process is ended.
int armAndWait(QApplication &app)
{
    CreateForms();
    MainForm->show();
    if (!QTest::qWaitForWindowExposed(MainForm))
        return 1;
    QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
    return app.exec();
}

// The command of gnome_shell_ends_while_armed: GNOME Shell told to end (SIGTERM, as the
// end of a session tells it) while q_snap, a process of its own, waits for the press;
// returns once the shell has gone. This process is no client of the shell's displays,
// so it outlives the shell; how the shell ended is the session's to judge
// (gnomesession.sh --command-ends-shell).
int endShellWhileArmed(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QProcess armed;
    startArmed(armed);
    if (!armed.waitForStarted() || !QTest::qWaitFor(pickWaits, Generous)) {
        qWarning("q_snap did not arm");
        return 1;
    }
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QString shellName = QStringLiteral("org.gnome.Shell");
    const uint shell = bus->servicePid(shellName).value();
    if (shell == 0 || ::kill(pid_t(shell), SIGTERM) != 0) {
        qWarning("GNOME Shell's process is not known or could not be told to end");
        return 1;
    }
    // The bus lets the shell's name go as its process ends, however it ends.
    if (!QTest::qWaitFor([&] { return !bus->isServiceRegistered(shellName).value(); }, Generous)) {
        qWarning("GNOME Shell did not end");
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    const QString part = qEnvironmentVariable(PartVariable);
    if (part == ShellEndsWhileArmedPart)
        return endShellWhileArmed(argc, argv);
    QApplication app(argc, argv);
    qsnap::neverStartASessionBus();
    qsnap::TApplication application;
    application.Title = QStringLiteral("q_snap");
    qsnap::Application = &application;
    if (part == ArmedPart)
        return armAndWait(app);
    GnomePickTest test;
    return qsnap::RunTestSlots(&test, argc, argv);
}
#include "GnomePickTest.moc"
