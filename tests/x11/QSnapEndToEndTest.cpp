// q_snap itself on a real X session: armed from its toolbar, completed by a real press
// on another program's window, saved through its save dialog as a user would, and the
// file compared with what xwd reads of the same window.
#include "ForeignClient.h"
#include "QSnapDriver.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xtest.h>

#include <cstdlib>

using namespace qsnap::test;

namespace {

// Tells when a window is mapped, and clicks through XTest at once, with no program to
// start in between.
class MapWatch {
public:
    explicit MapWatch(xcb_window_t window) : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    ~MapWatch() { xcb_disconnect(connection_); }
    MapWatch(const MapWatch &) = delete;
    MapWatch &operator=(const MapWatch &) = delete;

    // Drops what was reported so far.
    void forget()
    {
        sync();
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            std::free(event);
    }
    // Waits for the next MapNotify; false when the connection broke.
    bool wait()
    {
        while (xcb_generic_event_t *event = xcb_wait_for_event(connection_)) {
            const bool map = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            std::free(event);
            if (map)
                return true;
        }
        return false;
    }
    void click(QPoint at)
    {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(at.x()),
                            int16_t(at.y()), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
};

} // namespace

class QSnapEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess xlogo;
    unsigned long sample = 0;
    std::unique_ptr<ForeignClient> client;
    std::unique_ptr<QSnapDriver> qsnap;
    unsigned long numberSave = 0;

    static QString netWmState(unsigned long window)
    {
        return QString::fromUtf8(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                                   QStringLiteral("_NET_WM_STATE")})
                                     .value_or(QByteArray()));
    }

    // Arms a capture from the toolbar or the menu and waits until q_snap has left
    // the screen.
    void arm(bool fromMenu = false)
    {
        if (fromMenu)
            qsnap->chooseCaptureMenuItem();
        else
            qsnap->click(QSnapDriver::ToolButton::Capture);
        waitArmed();
    }

    void waitArmed()
    {
        QTRY_COMPARE_WITH_TIMEOUT(wmState(qsnap->mainWindow()), WmState::Withdrawn, 10000);
        // q_snap takes the pointer after it has left the screen; a press before that
        // would be lost. Once it holds the pointer, a grab of ours is refused.
        const auto pointerTaken = [this] {
            if (!client->grabPointer())
                return true;
            client->ungrabPointer();
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pointerTaken(), 10000);
    }

    // Answers the save dialog that auto-save opens with `path`.
    void saveAs(const QString &path)
    {
        const std::optional<unsigned long> dialog = qsnap->waitForDialog();
        QVERIFY(dialog);
        QVERIFY(qsnap->confirmFileName(*dialog, path));
        QVERIFY(qsnap->waitForNoDialog());
        QTRY_VERIFY(QFileInfo::exists(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QSNAP_BINARY"), "QSNAP_BINARY names the q_snap binary");
        xlogo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("240x180+640+360"),
                                              QStringLiteral("-fg"), QStringLiteral("darkred")});
        QVERIFY(xlogo.waitForStarted());
        sample = findWindow({QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             QStringLiteral("XLogo")})
                     .value_or(0);
        QVERIFY(sample != 0);
        client = std::make_unique<ForeignClient>();
        qsnap = std::make_unique<QSnapDriver>();
        QVERIFY(qsnap->running());
        // Every grab then opens the save dialog by itself.
        qsnap->click(QSnapDriver::ToolButton::AutoSave);
    }

    // The numbered-save window is closed again, as its close box closes it: the tests
    // after take any window of q_snap's but the main window for a dialog.
    void cleanup()
    {
        if (!numberSave)
            return;
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                    QString::number(numberSave), QStringLiteral("key"),
                                                    QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}));
        QTRY_COMPARE_WITH_TIMEOUT(wmState(numberSave), WmState::Withdrawn, 10000);
        numberSave = 0;
    }

    void cleanupTestCase()
    {
        qsnap.reset();
        xlogo.kill();
        xlogo.waitForFinished();
    }

    void captureSavedThroughDialog_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("onTitleBar");
        QTest::addColumn<int>("button");
        QTest::newRow("title bar, left button") << false << true << 1;
        QTest::newRow("inside, right button") << false << false << 3;
        QTest::newRow("inside, middle button") << false << false << 2;
        // The menu takes the pointer while open; the capture must hold it afterwards.
        QTest::newRow("armed from the menu") << true << true << 1;
    }

    void captureSavedThroughDialog()
    {
        QFETCH(bool, fromMenu);
        QFETCH(bool, onTitleBar);
        QFETCH(int, button);
        arm(fromMenu);
        // The press lands where q_snap no longer is; the sample window then has the
        // focus, which its title bar shows.
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), sample, 10000);
        const unsigned long grabbed = onTitleBar ? client->topLevelOf(xcb_window_t(sample)) : sample;
        const std::optional<QRect> rect = xwininfoOuterRect(xcb_window_t(grabbed));
        QVERIFY(rect);
        const std::optional<QByteArray> expected = xwdPixels(xcb_window_t(grabbed), rect->width(), rect->height());
        QVERIFY(expected);
        const QRect sampleRect = *xwininfoOuterRect(xcb_window_t(sample));
        pressAt(onTitleBar ? QPoint(sampleRect.center().x(), sampleRect.top() - 8) : sampleRect.center(), button);

        const QString path = dir.filePath(QStringLiteral("capture-%1.bmp").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        saveAs(path);
        QCOMPARE(wmState(qsnap->mainWindow()), WmState::Normal);
        const std::optional<RgbImage> saved = readWithImageMagick(path);
        QVERIFY(saved);
        // ImageMagick names a BMP with the 40-byte information header BMP3.
        QCOMPARE(saved->format, QStringLiteral("BMP3"));
        QCOMPARE(saved->size, rect->size());
        QVERIFY2(saved->rgb == *expected, "the saved picture differs from xwd's view of the window");
    }

    void captureOnEveryMonitor_data()
    {
        QTest::addColumn<QPoint>("at");           // the sample's requested position
        QTest::addColumn<QList<int>>("shownOn"); // the monitors it shows on
        const QList<QRect> shown = monitors();
        if (shown.size() < 2) {
            QTest::newRow("one monitor") << QPoint() << QList<int>();
            return;
        }
        QTest::newRow("on the last monitor") << shown.last().topLeft() + QPoint(150, 200) << QList<int>{int(shown.size()) - 1};
        QTest::newRow("across two monitors") << QPoint(shown.at(0).right() - 110, 200) << QList<int>{0, 1};
    }
    // Wherever a window is, the grab holds what xwd reads of it, whatever scale q_snap's
    // own screens have.
    void captureOnEveryMonitor()
    {
        QFETCH(QPoint, at);
        QFETCH(QList<int>, shownOn);
        if (shownOn.isEmpty())
            QSKIP("the session has one monitor");
        const QString title = QStringLiteral("sample-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QProcess other;
        other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("220x160+%1+%2").arg(at.x()).arg(at.y()),
                                              QStringLiteral("-fg"), QStringLiteral("darkblue"), QStringLiteral("-title"), title});
        QVERIFY(other.waitForStarted());
        const unsigned long window =
            findWindow({QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1Char('^') + title + QLatin1Char('$')})
                .value_or(0);
        QVERIFY(window != 0);
        const std::optional<QRect> rect = xwininfoOuterRect(xcb_window_t(window));
        QVERIFY(rect);
        QList<int> intersected;
        for (int i = 0; i < monitors().size(); ++i)
            if (monitors().at(i).intersects(*rect))
                intersected << i;
        QCOMPARE(intersected, shownOn);
        arm();
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), window, 10000);
        const std::optional<QByteArray> expected = xwdPixels(xcb_window_t(window), rect->width(), rect->height());
        QVERIFY(expected);
        pressAt(rect->center(), 1);

        const QString path = dir.filePath(title + QStringLiteral(".bmp"));
        saveAs(path);
        const std::optional<RgbImage> saved = readWithImageMagick(path);
        QVERIFY(saved);
        QCOMPARE(saved->size, rect->size());
        QVERIFY2(saved->rgb == *expected, "the saved picture differs from xwd's view of the window");
        other.kill();
        other.waitForFinished();
    }

    // q_snap is back after a capture as soon as its main window is mapped: a click on
    // the capture button right then, before any time has passed, arms the next one.
    void captureButtonArmsAsSoonAsShown()
    {
        // No save dialog in between: auto-save is off for this test.
        qsnap->click(QSnapDriver::ToolButton::AutoSave);
        const QPoint captureButton = qsnap->buttonCentre(QSnapDriver::ToolButton::Capture);
        const QRect sampleRect = *xwininfoOuterRect(xcb_window_t(sample));
        MapWatch mapped(xcb_window_t(qsnap->mainWindow()));
        const auto round = [&] {
            arm();
            mapped.forget();
            pressAt(sampleRect.center(), 1);
            QVERIFY2(mapped.wait(), "q_snap did not come back after the capture");
            mapped.click(captureButton);
            waitArmed();
            if (QTest::currentTestFailed())
                return;
            // The capture armed by that click completes as any other.
            pressAt(sampleRect.center(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(wmState(qsnap->mainWindow()), WmState::Normal, 10000);
        };
        for (int i = 0; i < 3 && !QTest::currentTestFailed(); ++i)
            round();
        qsnap->click(QSnapDriver::ToolButton::AutoSave);
    }

    // After a capture, or an armed capture called off with Escape, q_snap's windows are
    // where the user left them, the numbered-save window still above the main window
    // (a window manager places a window shown anew as it likes unless told, and
    // forgets its state).
    void windowsComeBackWhereTheyWere_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("captured") << false;
        QTest::newRow("called off") << true;
    }
    void windowsComeBackWhereTheyWere()
    {
        QFETCH(bool, escape);
        qsnap->click(QSnapDriver::ToolButton::AutoSave); // no save dialog in between
        auto autoSaveBack = qScopeGuard([this] { qsnap->click(QSnapDriver::ToolButton::AutoSave); });
        const unsigned long main = qsnap->mainWindow();
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"),
                                                    QString::number(main), QStringLiteral("69"), QStringLiteral("107")}));
        qsnap->click(QSnapDriver::ToolButton::NumberedSave);
        numberSave = findWindow({QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^連番保存$")})
                         .value_or(0);
        QVERIFY(numberSave != 0);
        const auto frameOf = [this](unsigned long window) {
            return xwininfoOuterRect(client->topLevelOf(xcb_window_t(window))).value_or(QRect());
        };
        const QRect mainFrame = frameOf(main);
        const QRect numberSaveFrame = frameOf(numberSave);
        QVERIFY(netWmState(numberSave).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

        arm();
        if (escape)
            QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
        else
            pressAt(xwininfoOuterRect(xcb_window_t(sample))->center(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(wmState(main), WmState::Normal, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(wmState(numberSave), WmState::Normal, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(main), mainFrame, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(numberSave), numberSaveFrame, 10000);
        QVERIFY2(netWmState(numberSave).contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
                 "the numbered-save window came back without _NET_WM_STATE_ABOVE");
        QVERIFY2(client->stackedAbove(xcb_window_t(numberSave), xcb_window_t(main)),
                 "the numbered-save window came back below the main window");
    }

    // Nothing under the cursor: the capture window is empty and saves an empty file.
    void pressOnBareScreen()
    {
        arm();
        pressAt(client->screenRect().bottomRight() - QPoint(2, 2), 1);
        const QString path = dir.filePath(QStringLiteral("nothing.bmp"));
        saveAs(path);
        QCOMPARE(wmState(qsnap->mainWindow()), WmState::Normal);
        QCOMPARE(QFileInfo(path).size(), 0);
    }
};

QTEST_GUILESS_MAIN(QSnapEndToEndTest)
#include "QSnapEndToEndTest.moc"
