// What sway shows of a capture window, read back by grim: after a real grab (through
// sway's own pick, or the desktop portal's where QSNAP_DESKTOP says so) the picture
// shows exactly, on sway's grey and floated over another program's window; and a
// picture that no longer fits once the output's scale changes gets scroll bars.
#include "ModalDriver.h"
#include "PressRecorder.h"
#include "ShownCaptureWindow.h"
#include "ShownPicture.h"
#include "SwaySession.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "desktop/DesktopServices.h"
#include "desktop/wayland/PortalDesktop.h"

#include <QScrollBar>
#include <QTest>

using namespace qsnap::test;

namespace {

constexpr int WaitMs = 10000;

} // namespace

class ShownPictureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<SampleWindow> sample;
    PressRecorder recorder;
    QPoint bare;
    QPoint parking;
    uint32_t bareColour = 0;
    QRect home; // the main window's frame, clear of the sample and the bare corner
    bool portal = false;

    // Floats the main window above the others with its frame at `at`, `size` if it can
    // be that small, and waits until sway has it there and Qt has its size.
    static bool placeMainWindow(QPoint at, QSize size)
    {
        const std::optional<SwayWindow> main = swayWindow(MainForm->windowTitle());
        if (!main)
            return false;
        runTool(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] floating enable, focus, resize set %2 %3, move position %4 %5")
                                                .arg(main->id).arg(size.width()).arg(size.height())
                                                .arg(at.x()).arg(at.y())});
        return QTest::qWaitFor([&] {
            const std::optional<SwayWindow> now = swayWindow(MainForm->windowTitle());
            return now && now->frame.topLeft() == at && MainForm->size() == now->client.size();
        }, WaitMs);
    }

    // A grab of the sample window's client area through the session's desktop, shown in
    // a new capture window as a press of the armed main window shows it: a press on the
    // window for sway's pick, a drag over it for the portal's, whose chooser takes an
    // area. q_snap's main window stays where it is, clear of the sample and the bare
    // desktop.
    TMDIChild *grabSample()
    {
        const QRect client = sample->place().client;
        pointer->moveTo(client.center());
        recorder.buttons.clear();
        MessageBoxSeen failure;
        answerMessageBox(&failure);
        qsnap::desktop().SetCapture(&recorder);
        // The chooser's overlay dims the bare desktop (the portal's bus starts its
        // services at the first call, which takes seconds).
        if (!waitForPixelChange(bare, bareColour, portal ? 30000 : WaitMs)) {
            qWarning("the chooser did not come up: %s", qPrintable(failure.text));
            return nullptr;
        }
        if (portal) {
            pointer->moveTo(client.topLeft());
            pointer->press();
            pointer->moveTo(client.center());
            pointer->moveTo(client.bottomRight() - QPoint(10, 10));
            pointer->release();
        } else {
            pointer->click(client.center());
        }
        // The compositor draws the cursor into what grim reads: away from the windows.
        pointer->moveTo(parking);
        const bool pressed = QTest::qWaitFor([&] { return recorder.buttons.size() == 1; }, WaitMs);
        forgetPendingModalActions();
        qsnap::desktop().ReleaseCapture();
        const qsnap::WindowHandle picked = qsnap::desktop().PickedWindow();
        if (!pressed || picked == 0) {
            qWarning("nothing picked: %s", qPrintable(failure.text));
            return nullptr;
        }
        MainForm->Image1->Picture().Assign(qsnap::desktop().GrabWindow(picked));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        return MainForm->ActiveMDIChild();
    }

private slots:
    void initTestCase()
    {
        portal = qEnvironmentVariable("QSNAP_DESKTOP") == u"portal";
        QCOMPARE(dynamic_cast<qsnap::PortalDesktop *>(&qsnap::desktop()) != nullptr, portal);
        pointer = std::make_unique<Pointer>();
        QVERIFY2(pointer->ready(), "no virtual pointer");
        const QRect layout = swayLayout();
        sample = std::make_unique<SampleWindow>(QStringLiteral("Epsilon"), QSize(300, 200), layout.topLeft() + QPoint(20, 20));
        QVERIFY(sample->shown());
        bare = layout.bottomLeft() + QPoint(40, -40);
        parking = layout.bottomLeft() + QPoint(3, -3);
        pointer->moveTo(parking);
        bareColour = grimPixel(bare).value_or(0);
        CreateForms();
        MainForm->show();
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowOnScreen(), WaitMs);
        // Right of the sample, clear of the bare corner, which shows the desktop again.
        QVERIFY(placeMainWindow(layout.topLeft() + QPoint(340, 0), layout.size() - QSize(340, 0)));
        home = swayWindow(MainForm->windowTitle())->frame;
        QVERIFY(!home.contains(bare));
        QTRY_COMPARE_WITH_TIMEOUT(grimPixel(bare), std::optional<uint32_t>(bareColour), WaitMs);
    }

    // Each grab opens its capture window alone, with the main window back in its place.
    void cleanup()
    {
        qDeleteAll(MainForm->MDIClient->subWindowList());
        if (swayWindow(MainForm->windowTitle())->frame != home)
            QVERIFY(placeMainWindow(home.topLeft(), home.size()));
    }

    void cleanupTestCase()
    {
        forgetPendingModalActions();
        DestroyForms();
        sample.reset();
        pointer.reset();
    }

    void grabShowsOpaque_data()
    {
        QTest::addColumn<bool>("overAnotherWindow");
        QTest::newRow("on sway's own background") << false;
        QTest::newRow("floated over another window") << true;
    }

    // The capture window shows the grab's own colours, not blended with sway's grey
    // behind q_snap's window, nor with another program's window under it.
    void grabShowsOpaque()
    {
        QFETCH(bool, overAnotherWindow);
        TMDIChild *child = grabSample();
        QVERIFY(child);
        const QImage picture = child->Image1->Picture().image();
        // The portal's chooser takes the area dragged over, a little less than the window.
        if (!portal)
            QCOMPARE(picture.size(), (QSizeF(sample->place().client.size()) * swayScale()).toSize());
        QCOMPARE(picture.pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
        if (overAnotherWindow) {
            QVERIFY(placeMainWindow(sample->place().client.topLeft() + QPoint(10, -20), QSize(560, 420)));
            // The capture window lies over the sample window.
            const QRect image(mainWindowOnScreen()->topLeft() + child->Image1->mapTo(MainForm, QPoint(0, 0)),
                              child->Image1->size());
            QVERIFY(image.intersects(sample->place().client));
        }
        QCOMPARE(settledOnScreen(child, WaitMs), QString());
    }

    // A picture grabbed at scale 2 takes four times the room once the output's scale
    // is 1: the capture window keeps its size and scrolls; back at scale 2 it fits again.
    void pictureFollowsOutputScale()
    {
        QCOMPARE(swayScale(), 2.0);
        TMDIChild *child = grabSample();
        QVERIFY(child);
        const QSize picture = child->Image1->Picture().size();
        QCOMPARE(picture, QSize(600, 400));
        QCOMPARE(child->Image1->size(), QSize(300, 200));
        QVERIFY(child->width() < 600);
        QCOMPARE(child->ScrollBox->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(settledOnScreen(child, WaitMs), QString());

        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("output * scale 1")}));
        QTRY_COMPARE_WITH_TIMEOUT(MainForm->devicePixelRatioF(), 1.0, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(child->Image1->size(), picture, WaitMs);
        QScrollBar *across = child->ScrollBox->horizontalScrollBar();
        QScrollBar *down = child->ScrollBox->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(across->isVisible() && down->isVisible(), WaitMs);
        // Every part of the picture can be scrolled into view.
        QCOMPARE(across->maximum() + child->ScrollBox->viewport()->width(), picture.width());
        QCOMPARE(down->maximum() + child->ScrollBox->viewport()->height(), picture.height());
        QCOMPARE(settledOnScreen(child, WaitMs), QString());
        across->setValue(across->maximum());
        down->setValue(down->maximum());
        QCOMPARE(settledOnScreen(child, WaitMs), QString());

        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("output * scale 2")}));
        QTRY_COMPARE_WITH_TIMEOUT(MainForm->devicePixelRatioF(), 2.0, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(child->Image1->size(), QSize(300, 200), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!across->isVisible() && !down->isVisible(), WaitMs);
        QCOMPARE(settledOnScreen(child, WaitMs), QString());
    }
};

QSNAP_TEST_MAIN(ShownPictureTest)
#include "ShownPictureTest.moc"
