// q_snap's capture on a headless KWin: the real forms armed in-process, the press from
// a fake-input client on other programs' windows, and the pictures compared with
// KWin's own screenshot of the frame KWin's own pick reports, with what XWayland's xwd
// reads of the X client, and with the native window's known content. A KWin that offers
// no screenshots (KWin 6 without OpenGL) has the tests' stand-in answer for it, from a
// picture that tells which part of the screen was read.
#include "ForeignClient.h"
#include "KWinReference.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "ShownPicture.h"
#include "StandInPicture.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "desktop/wayland/KWinDesktop.h"
#include "output/NumberSave.h"
#include "system/XcbSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace qsnap;
using namespace qsnap::test;

namespace {

enum class Target { XLogo, WaylandWindow };

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Where the picture, from `offset` on, differs from `expected` by more than
// `tolerance` in a channel; nothing when it does not.
QString difference(const QImage &picture, const QImage &expected, QPoint offset = {}, int tolerance = 0)
{
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y) & 0xFFFFFF;
            const QRgb got = picture.pixel(x + offset.x(), y + offset.y()) & 0xFFFFFF;
            if (!near(want, got, tolerance))
                return QStringLiteral("at (%1, %2): %3 instead of %4")
                    .arg(x + offset.x())
                    .arg(y + offset.y())
                    .arg(got, 6, 16, QChar(u'0'))
                    .arg(want, 6, 16, QChar(u'0'));
        }
    return {};
}

// A window of the desktop type over the whole screen, black as the bare output, as a
// Plasma session's wallpaper is: KWin's pick finds it where no other window is.
xcb_window_t showDesktopWindow(ForeignClient &client)
{
    xcb_connection_t *connection = client.connection();
    const QRect screen = client.screenRect();
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t black = 0;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, client.root(), 0, 0, uint16_t(screen.width()),
                      uint16_t(screen.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL, &black);
    const auto atom = [connection](const char *name) {
        const auto reply = x11::fetch(xcb_intern_atom_reply, connection,
                                      xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    };
    const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &desktopType);
    xcb_map_window(connection, window);
    client.sync();
    return window;
}

QImage rgbImage(const QByteArray &rgb, QSize size)
{
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

Q_DECLARE_METATYPE(Target)

class KWinPickTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess xlogo;
    QProcess target;
    QProcess screenShotStandIn;
    // KWin offers no screenshots: the stand-in answers for it, and what the screen
    // shows cannot be read.
    bool standingIn = false;
    bool screenShotsAllowed = false;
    KWinDesktop *desktop = nullptr;
    KWinWindow xlogoFrame;
    KWinWindow targetFrame;
    xcb_window_t xlogoClient = 0;
    xcb_window_t desktopWindow = 0;
    QString desktopUuid;
    std::unique_ptr<ForeignClient> xclient;

    // Waits until KWin manages a window under `at` and returns it as KWin's pick does;
    // the desktop window is passed over.
    std::optional<KWinWindow> waitForWindowAt(QPoint at) const
    {
        std::optional<KWinWindow> found;
        return QTest::qWaitFor([&] { return (found = windowAt(at)) && found->uuid != desktopUuid; }, Generous)
                   ? found
                   : std::nullopt;
    }

    // Arms a capture from the toolbar, presses at `at` once KWin waits for the press,
    // and waits for the capture window the press makes.
    // Our windows leave the screen minimised, or where KWin runs no script of ours, hidden.
    bool captureAt(QPoint at, const QString &button = QStringLiteral("left"), bool hidden = false)
    {
        const int before = MainForm->MDIChildCount();
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return desktop->waitingForPress(); }, Generous))
            return false;
        syncWithKWin();
        const bool away = hidden ? !MainForm->isVisible() : ourWindowsMinimized();
        return away && pressAt(at, button)
               && QTest::qWaitFor([&] { return MainForm->MDIChildCount() == before + 1; }, Generous);
    }

    // q_snap's windows as KWin has them: all minimised, or all back.
    static bool ourWindowsMinimized(bool minimized = true)
    {
        const std::vector<KWinClient> windows = windowsOf(QCoreApplication::applicationPid());
        return !windows.empty() && std::all_of(windows.begin(), windows.end(), [minimized](const KWinClient &window) {
            return window.minimized == minimized;
        });
    }

    // Where a press gives a picture, and of what: the frame on the title bar, the
    // client inside.
    QRect pickedRect(Target which, bool onTitleBar) const
    {
        const QRect frame = frameOf(which).frame;
        if (onTitleBar)
            return frame;
        if (which == Target::XLogo)
            return xwininfoOuterRect(xlogoClient).value_or(QRect());
        // The target draws 320x200 in the middle of the frame's bottom.
        const int border = (frame.width() - 320) / 2;
        return QRect(frame.left() + border, frame.bottom() + 1 - border - 200, 320, 200);
    }

    const KWinWindow &frameOf(Target which) const { return which == Target::XLogo ? xlogoFrame : targetFrame; }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        // KWin 6 serves screenshots only when it composites with OpenGL, which a machine
        // without a DRM device cannot; everything else here is KWin's own still.
        standingIn = compositesWithoutOpenGL();
        if (standingIn) {
            screenShotStandIn.start(QStringLiteral(QSNAP_SCREENSHOT_STAND_IN), {});
            QVERIFY(screenShotStandIn.waitForReadyRead(Generous));
            QCOMPARE(screenShotStandIn.readLine(), QByteArray("ready\n"));
        }
        screenShotsAllowed = qsnap::test::screenShotsAllowed();
        // The session's desktop entry for this program decides; both kinds are tested.
        QCOMPARE(screenShotsAllowed, qEnvironmentVariable("QSNAP_KWIN_SCREENSHOTS") == u"allowed");

        xlogo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("240x180+60+80"),
                                              QStringLiteral("-fg"), QStringLiteral("darkred")});
        target.start(QStringLiteral(QSNAP_TARGET_WINDOW), {});
        QVERIFY(xlogo.waitForStarted() && target.waitForStarted());
        const auto xlogoPick = waitForWindowAt(QPoint(180, 200));
        QVERIFY2(xlogoPick, "KWin shows no xlogo");
        xlogoFrame = *xlogoPick;
        const auto targetPick = waitForWindowAt(QPoint(580, 300));
        QVERIFY2(targetPick, "KWin shows no native target window");
        targetFrame = *targetPick;
        QVERIFY(xlogoFrame.uuid != targetFrame.uuid);
        const std::optional<QByteArray> found = runTool(QStringLiteral("xdotool"),
                                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--class"), QStringLiteral("XLogo")});
        QVERIFY(found);
        xlogoClient = xcb_window_t(found->split('\n').first().toULong());
        QVERIFY(xlogoClient != 0);
        xclient = std::make_unique<ForeignClient>();
        desktopWindow = showDesktopWindow(*xclient);
        const auto desktopPick = waitForWindowAt(QPoint(1000, 20));
        QVERIFY2(desktopPick, "KWin shows no desktop window");
        desktopUuid = desktopPick->uuid;

        CreateForms();
        // The session's window rules leave the forms under test this much room, clear
        // of the installed q_snap; they would open at three quarters of the screen.
        MainForm->resize(494, 309);
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm, Generous));
        // Chosen from the session: KWin answers on the bus of this Wayland session.
        desktop = dynamic_cast<KWinDesktop *>(&qsnap::desktop());
        QVERIFY(desktop);
    }

    void cleanupTestCase()
    {
        forgetPendingModalActions();
        DestroyForms();
        if (desktopWindow)
            xclient->destroy(desktopWindow);
        xclient.reset();
        for (QProcess *process : {&xlogo, &target, &screenShotStandIn}) {
            process->kill();
            process->waitForFinished();
        }
    }

    void pickOnWindow_data()
    {
        QTest::addColumn<Target>("which");
        QTest::addColumn<bool>("onTitleBar");
        QTest::addColumn<QString>("button");
        QTest::newRow("X client, title bar") << Target::XLogo << true << "left";
        QTest::newRow("X client, inside, middle button") << Target::XLogo << false << "middle";
        QTest::newRow("Wayland client, title bar") << Target::WaylandWindow << true << "left";
        QTest::newRow("Wayland client, inside") << Target::WaylandWindow << false << "left";
    }

    // On the title bar the picture is the frame with its decorations, inside it is the
    // client area, for X clients under XWayland and for native Wayland windows alike.
    void pickOnWindow()
    {
        QFETCH(Target, which);
        QFETCH(bool, onTitleBar);
        QFETCH(QString, button);
        const QRect frame = frameOf(which).frame;
        const QRect expected = pickedRect(which, onTitleBar);
        QVERIFY(!expected.isEmpty() && frame.contains(expected));
        QVERIFY(onTitleBar || expected != frame);
        QVERIFY(captureAt(onTitleBar ? QPoint(frame.center().x(), frame.top() + 12) : expected.center() + QPoint(0, 20),
                          button));
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->isVisible(), Generous);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        const QImage picture = child->Image1->Picture().image();
        QCOMPARE(picture.size(), expected.size());

        if (standingIn) {
            // The stand-in's screen tells each pixel's place: this is the part picked.
            const QString differs = difference(picture, standInPicture(expected));
            QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("not the part of the screen picked: ") + differs));
            return;
        }
        if (screenShotsAllowed) {
            const QImage screen = capturedArea(expected);
            QVERIFY(!screen.isNull());
            // KWin's own captures of a frame, one after the other, differ by a level or
            // two in the antialiased top corners where the shadow shows through.
            const QString differs = difference(picture, screen, {}, 2);
            QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("not what KWin shows: ") + differs));
            // The capture window shows the picture as it is, not blended with what lies
            // behind q_snap's window: KWin's own view of the screen holds the part its
            // scroll box shows.
            const QRect shown = QRect(QPoint(0, 0), child->ScrollBox->viewport()->size()).intersected(picture.rect());
            const QRect desktop = QGuiApplication::primaryScreen()->geometry();
            QVERIFY2(QTest::qWaitFor([&] { return bool(findPicture(capturedArea(desktop), picture.copy(shown))); }, Generous),
                     "KWin does not show the capture window's picture as it is");
        }
        if (which == Target::XLogo) {
            // The client area as XWayland's own reader sees it.
            const std::optional<QRect> client = xwininfoOuterRect(xlogoClient);
            QVERIFY(client);
            const std::optional<QByteArray> rgb = xwdPixels(xlogoClient, client->width(), client->height());
            QVERIFY(rgb);
            const QString differs =
                difference(picture, rgbImage(*rgb, client->size()), client->topLeft() - expected.topLeft());
            QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("client area not what xwd reads: ") + differs));
        } else {
            // The target's field and, 10 pixels into its client area, its square.
            const QPoint client = pickedRect(which, false).topLeft() - expected.topLeft();
            QCOMPARE(picture.pixel(client + QPoint(160, 150)) & 0xFFFFFF, 0x2E8B57u);
            QCOMPARE(picture.pixel(client + QPoint(30, 30)) & 0xFFFFFF, 0xC71585u);
        }
    }

    // Where KWin runs no script of ours (here q_snap cannot write one: its temporary
    // folder is a file), a press inside a window captures the whole frame, and q_snap's
    // windows are hidden and shown again.
    void withoutScriptsTheFrame()
    {
        // The capture before is over: a capture armed while its windows come back uses
        // its script still.
        QTRY_VERIFY_WITH_TIMEOUT(ourWindowsMinimized(false), Generous);
        const QString notAFolder = dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const std::optional<QByteArray> temporary =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        const QRect frame = xlogoFrame.frame;
        const bool captured = captureAt(frame.center() + QPoint(0, 20), QStringLiteral("left"), true);
        if (temporary)
            qputenv("TMPDIR", *temporary);
        else
            qunsetenv("TMPDIR");
        QVERIFY(captured);
        QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(QCoreApplication::applicationPid()).empty(), Generous);
        QVERIFY(ourWindowsMinimized(false));
        const QImage picture = MainForm->ActiveMDIChild()->Image1->Picture().image();
        QCOMPARE(picture.size(), frame.size());
        if (screenShotsAllowed) {
            const QString differs = difference(picture, capturedArea(frame), {}, 2);
            QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("not what KWin shows: ") + differs));
        }
    }

    void pickOnNothing_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("button");
        QTest::newRow("bare desktop") << QPoint(1000, 20) << "left";
    }

    void pickOnNothing()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, button);
        QVERIFY(captureAt(at, button));
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->isVisible(), Generous);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        QVERIFY(child->Image1->Picture().HasGraphic());
        QCOMPARE(child->Image1->Picture().Width(), 0);
    }

    void cancelledPick_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        // KWin's pick takes the right button for "cancel" too.
        QTest::newRow("right press on a window") << "right";
    }

    // Called off: q_snap comes back as it was, with no capture window and no message.
    void cancelledPick()
    {
        QFETCH(QString, how);
        const int before = MainForm->MDIChildCount();
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return desktop->waitingForPress(); }, 10000));
        syncWithKWin();
        QVERIFY(pressAt(QPoint(180, 200), how));
        QTRY_COMPARE_WITH_TIMEOUT(MainForm->Label1->text(), QStringLiteral("0"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->isVisible(), Generous);
        QVERIFY(!desktop->waitingForPress());
        QCOMPARE(MainForm->MDIChildCount(), before);
        QVERIFY2(seen.text.isEmpty(), qPrintable(seen.text));
        forgetPendingModalActions();
    }

    // A menu-like X window KWin does not manage: KWin refuses to pick it, and q_snap
    // comes back and says why.
    void refusedPickIsReported()
    {
        const xcb_window_t menu = xclient->create(ForeignClient::Kind::OverrideRedirect, QRect(880, 40, 100, 80), 0x336699);
        QVERIFY(xclient->waitViewable(menu));
        const int before = MainForm->MDIChildCount();
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(desktop->waitingForPress(), Generous);
        syncWithKWin();
        QVERIFY(pressAt(QPoint(930, 80)));
        QTRY_COMPARE_WITH_TIMEOUT(seen.text,
                                  QStringLiteral("押されたウィンドウ (メニューなど) は KWin が管理していないため、取り込めません."),
                                  Generous);
        QVERIFY(MainForm->isVisible());
        QCOMPARE(MainForm->MDIChildCount(), before);
        xclient->destroy(menu);
    }

    // q_snap as installed, started as a user starts it and armed from its toolbar: its
    // installed desktop entry has KWin take its screenshots, so its pick goes by
    // KWin's window query and its grab by KWin's screenshot of the frame.
    void installedProgramIsAuthorised()
    {
        QProcess monitor;
        monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session")});
        QVERIFY(monitor.waitForStarted() && monitor.waitForReadyRead(Generous));
        QProcess qsnap;
        qsnap.setProcessChannelMode(QProcess::ForwardedChannels);
        qsnap.start(QStringLiteral(QSNAP_INSTALLED_BINARY), {});
        QVERIFY(qsnap.waitForStarted());
        // Its own window, where the session's rules put it: until it shows, the press may
        // pick another window under that point (the desktop's).
        std::optional<KWinWindow> main;
        QVERIFY2(QTest::qWaitFor([&] {
            main = windowAt(QPoint(630, 515));
            return main && main->frame.topLeft() == QPoint(530, 415);
        }, Generous), "KWin shows no installed q_snap");
        // The same decoration as xlogo's; the toolbar's capture button 25 pixels in
        // and 45 down from the client area's corner.
        const std::optional<QRect> xlogoClientRect = xwininfoOuterRect(xlogoClient);
        QVERIFY(xlogoClientRect);
        const int titleBar = xlogoClientRect->top() - xlogoFrame.frame.top();
        QVERIFY(pressAt(main->frame.topLeft() + QPoint(25, titleBar + 45)));

        // Its calls and KWin's answers, as the bus carries them; ours left out.
        QByteArray traffic;
        const QByteArray ours = "sender=" + QDBusConnection::sessionBus().baseService().toLatin1() + ' ';
        const auto seen = [&](const QByteArray &text) {
            return QTest::qWaitFor([&] {
                traffic += monitor.readAll();
                const QList<QByteArray> lines = traffic.split('\n');
                return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) {
                    return line.contains(text) && !line.contains(ours);
                });
            }, Generous);
        };
        QVERIFY2(seen("member=queryWindowInfo"), "the installed q_snap did not ask KWin for a window");
        syncWithKWin();
        QVERIFY(pressAt(xlogoFrame.frame.center()));
        QVERIFY2(seen("member=CaptureArea"), "the installed q_snap did not ask KWin for the frame");
        // Back where it was (a window shown again is a new window to KWin).
        QTRY_VERIFY_WITH_TIMEOUT(windowAt(QPoint(630, 515)).value_or(KWinWindow()).frame == main->frame, Generous);
        traffic += monitor.readAll();
        QVERIFY2(!traffic.contains("NoAuthorized"), traffic.constData());
        QVERIFY2(!traffic.contains("member=CaptureInteractive"), traffic.constData());
        qsnap.kill();
        qsnap.waitForFinished();
        monitor.kill();
        monitor.waitForFinished();
    }

    // Auto-save opens the save dialog right after the grab; the file holds the picture.
    void autoSaveAfterGrab()
    {
        const QString path = dir.filePath(QStringLiteral("xlogo.bmp"));
        MainForm->AutoSave(nullptr);
        typeIntoNextFileDialog(path);
        QVERIFY(captureAt(QPoint(xlogoFrame.frame.center().x(), xlogoFrame.frame.top() + 12)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), Generous);
        MainForm->AutoSave(nullptr);
        const QImage saved(path);
        QCOMPARE(saved.size(), xlogoFrame.frame.size());
        const QString differs = difference(MainForm->ActiveMDIChild()->Image1->Picture().image(), saved);
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("the saved file differs from the capture window: ") + differs));
    }

    // Each of q_snap's windows comes back from a capture where the user had put it, at
    // its size: KWin took them out of the minimised state, it did not place them anew.
    void windowsComeBackWhereTheyWere()
    {
        NumberSave->show();
        QVERIFY(QTest::qWaitForWindowExposed(NumberSave));
        const qint64 pid = QCoreApplication::applicationPid();
        std::vector<KWinClient> shown;
        QVERIFY(QTest::qWaitFor([&] { return (shown = windowsOf(pid)).size() == 2; }, 10000));
        // Moved away from where KWin's rules and placement put them; the main window resized.
        for (KWinClient &window : shown) {
            const bool main = window.caption == MainForm->windowTitle();
            window.frame = main ? QRect(40, 30, 520, 330) : QRect(QPoint(600, 430), window.frame.size());
            QVERIFY2(setFrame(window.uuid, window.frame), qPrintable(window.caption));
        }
        // Where KWin has them: a Wayland client takes a new size a little later.
        const auto placed = [&](const std::vector<KWinClient> &now) {
            return std::all_of(shown.begin(), shown.end(), [&](const KWinClient &window) {
                return std::any_of(now.begin(), now.end(), [&](const KWinClient &seen) {
                    return seen.uuid == window.uuid && seen.frame == window.frame;
                });
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(placed(windowsOf(pid)), 10000);
        QVERIFY(captureAt(QPoint(xlogoFrame.frame.center().x(), xlogoFrame.frame.top() + 12)));
        QTRY_VERIFY_WITH_TIMEOUT(ourWindowsMinimized(false), 10000);
        const std::vector<KWinClient> back = windowsOf(pid);
        QCOMPARE(back.size(), shown.size());
        for (const KWinClient &window : shown) {
            const auto same = std::find_if(back.begin(), back.end(),
                                           [&](const KWinClient &after) { return after.uuid == window.uuid; });
            QVERIFY2(same != back.end(), qPrintable(window.caption + QStringLiteral(" is a new window to KWin")));
            QCOMPARE(same->frame, window.frame);
        }
        NumberSave->hide();
    }

    // A KWin that offers no screenshots (KWin 6 without OpenGL, as here without the
    // stand-in) leaves q_snap nothing to capture with: it comes back at once and says
    // why.
    void withoutScreenShotsTheReason()
    {
        if (!standingIn)
            QSKIP("this KWin offers its screenshots");
        screenShotStandIn.kill();
        screenShotStandIn.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                     QStringLiteral("org.kde.KWin.ScreenShot2")),
                                 Generous);
        const int before = MainForm->MDIChildCount();
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.text.isEmpty(), Generous);
        QCOMPARE(seen.text, QStringLiteral("KWin の画面取り込みが使えません: この KWin は q_snap の使う画面取り込みの機能 "
                                           "(ScreenShot2) を提供していません。KWin 5.23 以降が、OpenGL で画面を合成して"
                                           "いるときにだけ提供します."));
        QTRY_VERIFY_WITH_TIMEOUT(ourWindowsMinimized(false), Generous);
        QVERIFY(!desktop->waitingForPress());
        QCOMPARE(MainForm->MDIChildCount(), before);
    }
};

QSNAP_TEST_MAIN(KWinPickTest)
#include "KWinPickTest.moc"
