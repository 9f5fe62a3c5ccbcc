// Pictures on screens of every scale (tests/gui/scaled-screens.json, and the same
// again under QT_SCALE_FACTOR=2): each picture pixel on one device pixel, the
// capture window sized to its picture in logical units, and both following the
// window to a screen of another scale.
#include "FormsFixture.h"
#include "ShownPicture.h"
#include "TestApplication.h"
#include "forms/CaptionedMessageBox.h"
#include "forms/widgets/PicturePreview.h"
#include "forms/widgets/PreviewWindow.h"
#include "picture/Picture.h"
#include "picture/ScreenBitmap.h"

#include <QScreen>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

namespace {

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// The screens of scaled-screens.json, one row each.
void addScreenRows()
{
    QTest::addColumn<QString>("screen");
    for (const char *screen : {"scale 1", "scale 1.5", "scale 2", "scale 3"})
        QTest::newRow(screen) << screen;
}

// Puts a top-level window on the screen and waits until it shows there.
bool showOn(QWidget *window, QScreen *screen)
{
    window->move(screen->geometry().topLeft() + QPoint(30, 30));
    window->show();
    return QTest::qWaitForWindowExposed(window) && window->screen() == screen;
}

// What the widget shows, in device pixels.
QImage shownBy(QWidget *widget)
{
    return widget->grab().toImage();
}

// The smallest logical length that holds `pixels` device pixels at `ratio`.
bool holdsExactly(int logical, int pixels, qreal ratio)
{
    return logical * ratio >= pixels && (logical - 1) * ratio < pixels;
}

} // namespace

class ScaledScreensTest : public QObject {
    Q_OBJECT
    FormsFixture forms;
    QTemporaryDir dir;

    TMDIChild *captureWindowOn(QScreen *screen, const QImage &picture)
    {
        MainForm->resize(700, 500);
        if (!showOn(MainForm, screen))
            return nullptr;
        MainForm->Image1->Picture().Assign(screenBitmapFromImage(picture));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        return MainForm->ActiveMDIChild();
    }

    // The capture window's picture control: its size holds the picture's device pixels
    // exactly, and it shows every pixel once.
    void verifyPixelForPixel(TMDIChild *child, const QImage &picture, QScreen *screen)
    {
        TImage *image = child->Image1;
        QCOMPARE(image->devicePixelRatioF(), screen->devicePixelRatio());
        const qreal ratio = image->devicePixelRatioF();
        QVERIFY2(holdsExactly(image->width(), picture.width(), ratio)
                     && holdsExactly(image->height(), picture.height(), ratio),
                 qPrintable(QStringLiteral("%1x%2 for %3x%4 pixels at %5")
                                .arg(image->width()).arg(image->height())
                                .arg(picture.width()).arg(picture.height()).arg(ratio)));
        QCOMPARE(pictureDifference(shownBy(image), QPoint(0, 0), picture), QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(screenNamed(QStringLiteral("scale 3")), "the screens of scaled-screens.json are missing");
    }
    void init() { forms.start(); }
    void cleanup() { forms.stop(); }

    void captureWindowShowsEachPixelOnce_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const char *screen : {"scale 1", "scale 1.5", "scale 2", "scale 3"}) {
            QTest::addRow("%s, odd sizes", screen) << screen << QSize(101, 53);
            QTest::addRow("%s, one pixel", screen) << screen << QSize(1, 1);
        }
    }
    // The size-to-picture rule in logical units: the window is the picture control
    // plus the design's 8 by 27.
    void captureWindowShowsEachPixelOnce()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        const QImage picture = patternedPicture(size);
        TMDIChild *child = captureWindowOn(screenNamed(screen), picture);
        QVERIFY(child);
        verifyPixelForPixel(child, picture, screenNamed(screen));
        QCOMPARE(child->size(), child->Image1->size() + QSize(8, 27));
        QTRY_COMPARE(child->ScrollBox->viewport()->size(), child->Image1->size());
    }

    void captureWindowFollowsTheScreen_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("to a larger scale") << "scale 1" << "scale 2";
        QTest::newRow("to a smaller scale") << "scale 3" << "scale 1";
        QTest::newRow("between fractions and wholes") << "scale 1.5" << "scale 3";
    }
    void captureWindowFollowsTheScreen()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QImage picture = patternedPicture(QSize(90, 61));
        TMDIChild *child = captureWindowOn(screenNamed(from), picture);
        QVERIFY(child);
        const QSize windowSize = child->size();
        MainForm->move(screenNamed(to)->geometry().topLeft() + QPoint(30, 30));
        QTRY_COMPARE(MainForm->screen(), screenNamed(to));
        verifyPixelForPixel(child, picture, screenNamed(to));
        // The size-to-picture rule belongs to the window's making; a move keeps its size.
        QCOMPARE(child->size(), windowSize);
    }

    void previewPaneShowsEachPixelOnce_data() { addScreenRows(); }
    // A picture that fits the pane shows centred at its own size, in device pixels. The
    // file is a BMP as q_snap saves it, 32 bits with the unused byte 0, which still
    // shows opaque on the pane's surface with alpha.
    void previewPaneShowsEachPixelOnce()
    {
        QFETCH(QString, screen);
        const QImage picture = patternedPicture(QSize(45, 31));
        TPicture file;
        file.Assign(screenBitmapFromImage(picture));
        const QString path = dir.filePath(QStringLiteral("pane.bmp"));
        file.SaveToFile(path);

        PicturePreview pane;
        pane.resize(300, 260);
        QVERIFY(showOn(&pane, screenNamed(screen)));
        pane.showFile(path);
        auto *area = pane.findChild<PictureArea *>();
        const QImage shown = shownBy(area);
        const std::optional<QPoint> at = findPicture(shown, picture);
        QVERIFY2(at, "the picture does not show pixel for pixel");
        const QSize margins = shown.size() - picture.size();
        QVERIFY(qAbs(at->x() - margins.width() / 2) <= 1);
        QVERIFY(qAbs(at->y() - margins.height() / 2) <= 1);
    }

    void previewWindowOpensPixelForPixel_data() { addScreenRows(); }
    // The "プレビュー" window opens at the picture's size in device pixels, so its
    // stretch over the client area is one to one; a picture narrower than the
    // window's caption is magnified by the least whole step that makes room, each
    // pixel a sharp square. The size is a whole number of logical units at every
    // ratio here.
    void previewWindowOpensPixelForPixel()
    {
        QFETCH(QString, screen);
        const QImage picture = patternedPicture(QSize(720, 600));
        QWidget opener;
        opener.resize(100, 100);
        QVERIFY(showOn(&opener, screenNamed(screen)));
        PreviewWindow window(picture, &opener);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal ratio = window.devicePixelRatioF();
        QCOMPARE(ratio, screenNamed(screen)->devicePixelRatio());
        const QSize shown = window.size() * ratio;
        const int step = shown.width() / picture.width();
        QVERIFY(step >= 1);
        QCOMPARE(shown, picture.size() * step);
        if (step > 1)
            QVERIFY(qRound(picture.width() / ratio) * (step - 1) < captionRoom(&window));
        const QSizeGrip *grip = window.findChild<QSizeGrip *>();
        QVERIFY(grip);
        const QRect gripPixels(grip->geometry().topLeft() * ratio, grip->size() * ratio);
        const QImage magnified = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QCOMPARE(pictureDifference(shownBy(&window), QPoint(0, 0), magnified, gripPixels), QString());
    }
};

QSNAP_TEST_MAIN(ScaledScreensTest)
#include "tst_scaledscreens.moc"
