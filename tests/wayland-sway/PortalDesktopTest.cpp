// The desktop portal's interactive screenshot on a real sway with the portal's
// wlroots backend: there the compositor's chooser is slurp's free selection, so the
// "window" is the area dragged over, compared with what grim reads of it.
#include "ModalDriver.h"
#include "PixelCompare.h"
#include "PressRecorder.h"
#include "SwaySession.h"
#include "TestApplication.h"
#include "desktop/wayland/PortalDesktop.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

using namespace qsnap::test;

namespace {

// Where the portal's wlroots backend leaves every screenshot.
const QString WlrPicture = QStringLiteral("/tmp/out.png");

} // namespace

class PortalDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qsnap::PortalDesktop> desktop;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<SampleWindow> sample;
    PressRecorder recorder;
    QPoint bare;
    uint32_t bareColour = 0;
    QString failure;

    // Arms a pick and waits for the chooser's overlay over the bare desktop. The bus
    // starts the portal's three services at the first call, which takes seconds.
    void arm()
    {
        recorder.buttons.clear();
        recorder.keys.clear();
        desktop->SetCapture(&recorder);
        QVERIFY2(waitForPixelChange(bare, bareColour, 30000),
                 qPrintable(QStringLiteral("the portal's chooser did not come up ") + failure));
    }

    // Answers the error report the pick may end in, keeping its text in `failure`, so
    // that no test waits on a box nobody closes.
    void answerFailure(int timeoutMs)
    {
        failure.clear();
        whenModal(
            [this](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                failure = box->text();
                box->button(QMessageBox::Ok)->click();
            },
            timeoutMs, [](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) != nullptr; });
    }

private slots:
    void initTestCase()
    {
        desktop = std::make_unique<qsnap::PortalDesktop>();
        pointer = std::make_unique<Pointer>();
        QVERIFY2(pointer->ready(), "no virtual pointer");
        const QRect layout = swayLayout();
        sample = std::make_unique<SampleWindow>(QStringLiteral("Delta"), QSize(200, 120), layout.topLeft() + QPoint(60, 60));
        QVERIFY(sample->shown());
        bare = layout.bottomRight() - QPoint(10, 10);
        pointer->moveTo(bare);
        bareColour = grimPixel(bare).value_or(0);
    }

    void cleanupTestCase()
    {
        sample.reset();
        pointer.reset();
        desktop.reset();
    }

    void chosenAreaIsThePicture()
    {
        answerFailure(60000);
        arm();
        const QRect client = sample->place().client;
        const QRect area(client.topLeft() + QPoint(10, 10), client.bottomRight() - QPoint(20, 20));
        pointer->moveTo(area.topLeft());
        pointer->press();
        pointer->moveTo(area.center());
        pointer->moveTo(area.bottomRight());
        pointer->release();
        pointer->moveTo(bare);
        QTRY_VERIFY2_WITH_TIMEOUT(recorder.buttons.size() == 1 || !failure.isEmpty(), qPrintable(failure), 10000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        forgetPendingModalActions();
        desktop->ReleaseCapture();

        const qsnap::WindowHandle picked = desktop->PickedWindow();
        QVERIFY(picked != 0);
        const qsnap::codec::Bitmap grabbed = desktop->GrabWindow(picked);
        QCOMPARE(QSize(grabbed.width, grabbed.height), area.size());
        const std::optional<QByteArray> reference = grimRgb(area);
        QVERIFY(reference);
        const QString difference = firstDifference(grabbed, *reference);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Read, then removed: the file sat in /tmp where anyone could read it.
        QVERIFY(!QFileInfo::exists(WlrPicture));
    }

    // Escape in the wlroots chooser calls the capture off, as on every desktop, though the
    // wlroots backend answers it as a failure: the capture window is handed the key, and
    // nothing is reported.
    void escapeCancelsTheChoice()
    {
        answerFailure(60000);
        arm();
        QVERIFY(escapeUntil([this] { return !recorder.keys.isEmpty() || !failure.isEmpty(); }));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(recorder.keys, QList<int>{Qt::Key_Escape});
        QCOMPARE(recorder.buttons.size(), 0);
        forgetPendingModalActions();
    }
};

QSNAP_TEST_MAIN(PortalDesktopTest)
#include "PortalDesktopTest.moc"
