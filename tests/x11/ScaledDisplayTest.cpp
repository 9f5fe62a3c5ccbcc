// Pictures on two monitors of scale 1 and 2 on a real X server: what the screen shows
// of a capture window, read back by xwd, holds the picture pixel for pixel, and still
// does after the main window has moved to the other monitor.
#include "ForeignClient.h"
#include "FormsFixture.h"
#include "ShownPicture.h"
#include "TestApplication.h"
#include "picture/ScreenBitmap.h"

#include <QScreen>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

namespace {

QScreen *monitor(int index)
{
    return QGuiApplication::screens().value(index);
}

// What the screen shows of a top-level window, as xwd reads it.
QImage onScreen(QWidget *window)
{
    const auto id = xcb_window_t(window->winId());
    const std::optional<QRect> rect = xwininfoOuterRect(id);
    if (!rect)
        return {};
    const std::optional<QByteArray> rgb = xwdPixels(id, rect->width(), rect->height());
    if (!rgb)
        return {};
    return QImage(reinterpret_cast<const uchar *>(rgb->constData()), rect->width(), rect->height(),
                  rect->width() * 3, QImage::Format_RGB888)
        .copy();
}

// Empty when the screen shows the part of the capture window's picture inside its
// scroll box pixel for pixel. A window keeps its size when it moves to a screen of a
// smaller scale, so part of its picture may then lie beyond the scroll bars.
QString differenceOnScreen(TMDIChild *child, const QImage &picture)
{
    const int ratio = int(MainForm->devicePixelRatioF());
    const QWidget *viewport = child->ScrollBox->viewport();
    const QRect visible =
        QRect(child->Image1->mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(child->Image1->rect());
    const QRect pixels = QRect(visible.topLeft() * ratio, visible.size() * ratio).intersected(picture.rect());
    if (pixels.width() < 20 || pixels.height() < 20)
        return QStringLiteral("too little of the picture shows: %1x%2").arg(pixels.width()).arg(pixels.height());
    const QPoint at = child->Image1->mapTo(MainForm, QPoint(0, 0)) * ratio + pixels.topLeft();
    return pictureDifference(onScreen(MainForm), at, picture.copy(pixels));
}

void moveTo(QWidget *window, QScreen *screen)
{
    window->move(screen->geometry().topLeft() + QPoint(40, 40));
}

} // namespace

class ScaledDisplayTest : public QObject {
    Q_OBJECT
    FormsFixture forms;
    const QImage picture = patternedPicture(QSize(101, 53));

    TMDIChild *captureWindowOn(QScreen *screen)
    {
        MainForm->resize(320, 220);
        moveTo(MainForm, screen);
        if (!QTest::qWaitForWindowExposed(MainForm) || !QTest::qWaitFor([&] { return MainForm->screen() == screen; }))
            return nullptr;
        MainForm->Image1->Picture().Assign(screenBitmapFromImage(picture));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        return MainForm->ActiveMDIChild();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(monitor(0)->devicePixelRatio(), 1.0);
        QCOMPARE(monitor(1)->devicePixelRatio(), 2.0);
    }
    void init() { forms.start(); }
    void cleanup() { forms.stop(); }

    void pictureShowsPixelForPixel_data()
    {
        QTest::addColumn<int>("on");
        QTest::newRow("monitor of scale 1") << 0;
        QTest::newRow("monitor of scale 2") << 1;
    }
    void pictureShowsPixelForPixel()
    {
        QFETCH(int, on);
        TMDIChild *child = captureWindowOn(monitor(on));
        QVERIFY(child);
        QTRY_COMPARE_WITH_TIMEOUT(differenceOnScreen(child, picture), QString(), 10000);
    }

    void pictureFollowsToTheOtherMonitor_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("from scale 1 to scale 2") << 0 << 1;
        QTest::newRow("from scale 2 to scale 1") << 1 << 0;
    }
    void pictureFollowsToTheOtherMonitor()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        TMDIChild *child = captureWindowOn(monitor(from));
        QVERIFY(child);
        QTRY_COMPARE_WITH_TIMEOUT(differenceOnScreen(child, picture), QString(), 10000);
        moveTo(MainForm, monitor(to));
        QTRY_COMPARE_WITH_TIMEOUT(MainForm->screen(), monitor(to), 10000);
        // Made to fit its picture on a monitor of scale 2, the capture window shows
        // little of it on one of scale 1 (both scroll bars out): maximized, it shows
        // all of it, as a user would look at it there.
        child->showMaximized();
        QTRY_COMPARE_WITH_TIMEOUT(differenceOnScreen(child, picture), QString(), 10000);
    }
};

// The monitors are the session's DUMMY0 and DUMMY1 (scripts/xsession.sh --monitors).
int main(int argc, char **argv)
{
    qputenv("QT_SCREEN_SCALE_FACTORS", "DUMMY0=1;DUMMY1=2");
    QApplication app(argc, argv);
    TApplication application;
    application.Title = QStringLiteral("q_snap");
    qsnap::Application = &application;
    ScaledDisplayTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ScaledDisplayTest.moc"
