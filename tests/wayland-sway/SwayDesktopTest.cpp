// The sway desktop services against a real headless sway: windows of another
// program picked with real presses through slurp, their pixels compared with what
// grim reads of the rectangles swaymsg gives.
#include "PixelCompare.h"
#include "PressRecorder.h"
#include "SwaySession.h"
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "desktop/wayland/SwayDesktop.h"

#include <QFile>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace qsnap::test;

namespace {

QRect scaled(QRect rect, double scale)
{
    return QRect(int(std::lround(rect.x() * scale)), int(std::lround(rect.y() * scale)),
                 int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale)));
}

} // namespace

class SwayDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qsnap::SwayDesktop> desktop;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<SampleWindow> alpha;
    std::unique_ptr<SampleWindow> beta;
    PressRecorder recorder;
    QPoint bare;
    QPoint parking;
    uint32_t bareColour = 0;

    // Arms a pick and waits until slurp's overlay dims the bare desktop. The pointer
    // rests on a window first: the box under it is the one slurp leaves clear.
    void arm()
    {
        pointer->moveTo(alpha->place().client.center());
        recorder.buttons.clear();
        recorder.keys.clear();
        desktop->SetCapture(&recorder);
        QVERIFY2(waitForPixelChange(bare, bareColour), "slurp's overlay did not come up");
    }

    // Presses at `point` once the pick is armed and returns what the press picked.
    qsnap::WindowHandle pickAt(QPoint point)
    {
        arm();
        pointer->click(point);
        // The compositor draws the cursor into what grim reads: away from the windows.
        pointer->moveTo(parking);
        [&] { QTRY_COMPARE_WITH_TIMEOUT(recorder.buttons.size(), 1, 5000); }();
        desktop->ReleaseCapture();
        return desktop->PickedWindow();
    }

private slots:
    void initTestCase()
    {
        desktop = std::make_unique<qsnap::SwayDesktop>();
        pointer = std::make_unique<Pointer>();
        QVERIFY2(pointer->ready(), "no virtual pointer");
        const QRect layout = swayLayout();
        // Beta, larger, overlaps Alpha's lower right corner from above.
        alpha = std::make_unique<SampleWindow>(QStringLiteral("Alpha"), QSize(160, 100), layout.topLeft() + QPoint(40, 40));
        beta = std::make_unique<SampleWindow>(QStringLiteral("Beta"), QSize(240, 160), layout.topLeft() + QPoint(140, 110));
        QVERIFY(alpha->shown());
        QVERIFY(beta->shown());
        QVERIFY(alpha->place().frame.intersects(beta->place().client));
        bare = layout.bottomRight() - QPoint(10, 10);
        parking = layout.bottomLeft() + QPoint(3, -3);
        bareColour = grimPixel(bare).value_or(0);
    }

    void cleanupTestCase()
    {
        beta.reset();
        alpha.reset();
        pointer.reset();
        desktop.reset();
    }

    void pickAndGrab_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("frame");
        QTest::newRow("title bar: the frame") << "Alpha" << "title bar" << true;
        QTest::newRow("border: the frame") << "Alpha" << "left border" << true;
        QTest::newRow("inside: the client") << "Alpha" << "inside" << false;
        // The smaller window's box holds the point too, but it is underneath.
        QTest::newRow("a larger window above a smaller one") << "Beta" << "over Alpha" << false;
    }

    void pickAndGrab()
    {
        QFETCH(QString, title);
        QFETCH(QString, where);
        QFETCH(bool, frame);
        const SwayWindow alphaNow = alpha->place();
        const SwayWindow expected = title == u"Alpha" ? alphaNow : beta->place();
        const QPoint point = where == u"title bar"     ? QPoint(expected.frame.left() + 20, expected.frame.top() + 4)
                             : where == u"left border" ? QPoint(expected.frame.left(), expected.client.center().y())
                             : where == u"inside"      ? expected.client.topLeft() + QPoint(5, 5)
                                                  : (expected.client & alphaNow.client).center();
        const qsnap::WindowHandle picked = pickAt(point);
        QVERIFY(picked != 0);

        const qsnap::codec::Bitmap grabbed = desktop->GrabWindow(picked);
        const QRect rect = frame ? expected.frame : expected.client;
        const double scale = swayScale();
        // Device pixels: a scaled output gives a larger picture than the logical rectangle.
        QCOMPARE(QSize(grabbed.width, grabbed.height), scaled(rect, scale).size());
        QCOMPARE(grabbed.bitsPerPixel, uint16_t(32));
        const std::optional<QByteArray> reference = grimRgb(rect);
        QVERIFY(reference);
        const QString difference = firstDifference(grabbed, *reference);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The client's top-left quarter is red, below the title bar in a frame.
        const QPoint red = scaled(QRect(expected.client.topLeft() - rect.topLeft() + QPoint(1, 1), QSize()), scale).topLeft();
        QCOMPARE(pixelRgb(grabbed, red.x(), red.y()), 0xFF0000u);
        // The byte after blue, green and red is 0xFF, as in an X11 grab: painted opaque.
        QCOMPARE(grabbed.row(0)[3], uint8_t(0xFF));
    }

    void pressOnBareDesktopPicksNothing()
    {
        QCOMPARE(pickAt(bare), qsnap::WindowHandle(0));
    }

    // Escape calls the pick off: the capture window is handed the key, and no press.
    void escapeCancelsThePick()
    {
        arm();
        QVERIFY(escapeUntil([this] { return !recorder.keys.isEmpty(); }));
        QCOMPARE(recorder.keys, QList<int>{Qt::Key_Escape});
        QCOMPARE(recorder.buttons.size(), 0);
        QCOMPARE(desktop->PickedWindow(), qsnap::WindowHandle(0));
    }

    // Without slurp the pick cannot start: the caller hears it at once. grim is no
    // helper of q_snap's: with or without it, slurp alone is named.
    void pickRefusedWithoutHelpers_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("message");
        const QString noSlurp = QStringLiteral("slurp が見つからないため、ウィンドウを選べません。slurp をインストールしてください");
        QTest::newRow("no slurp, grim there") << QStringList{QStringLiteral("grim")} << noSlurp;
        QTest::newRow("neither") << QStringList{} << noSlurp;
    }

    void pickRefusedWithoutHelpers()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, message);
        QTemporaryDir bin;
        for (const QString &tool : installed)
            QVERIFY(QFile::link(QStandardPaths::findExecutable(tool), bin.filePath(tool)));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        QString heard;
        try {
            desktop->SetCapture(&recorder);
        } catch (const qsnap::Exception &e) {
            heard = QString::fromUtf8(e.what());
        }
        qputenv("PATH", path);
        QCOMPARE(heard, message);
        desktop->ReleaseCapture();
    }

    // Parts off the screen are black, and so is a window moved off every output.
    void windowMovedOffTheScreenIsBlack()
    {
        const SwayWindow before = alpha->place();
        const qsnap::WindowHandle picked = pickAt(before.client.center());
        const QString move = QStringLiteral("[con_id=%1] move position %2 %3");
        QVERIFY(runTool(QStringLiteral("swaymsg"), {move.arg(before.id).arg(swayLayout().right() + 100).arg(0)}));
        const qsnap::codec::Bitmap grabbed = desktop->GrabWindow(picked);
        QVERIFY(runTool(QStringLiteral("swaymsg"), {move.arg(before.id).arg(before.frame.x()).arg(before.frame.y())}));
        const double scale = swayScale();
        QCOMPARE(QSize(grabbed.width, grabbed.height), scaled(before.client, scale).size());
        for (const QPoint at : {QPoint(0, 0), QPoint(grabbed.width - 1, grabbed.height - 1)})
            QCOMPARE(pixelRgb(grabbed, at.x(), at.y()), 0u);
        QTRY_COMPARE(alpha->place().frame, before.frame);
    }

    // Last: Alpha goes away.
    void windowClosedBeforeTheGrabGivesNothing()
    {
        const qsnap::WindowHandle picked = pickAt(alpha->place().client.center());
        QVERIFY(picked != 0);
        alpha.reset();
        QTRY_VERIFY(!swayWindow(QStringLiteral("Alpha")));
        QVERIFY(desktop->GrabWindow(picked).empty());
    }
};

QSNAP_TEST_MAIN(SwayDesktopTest)
#include "SwayDesktopTest.moc"
