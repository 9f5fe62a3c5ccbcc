// The preview pane of the picture dialogs and its "プレビュー" window.
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "SampleFiles.h"
#include "TestApplication.h"
#include "capture/PictureFilter.h"
#include "forms/CaptionedMessageBox.h"
#include "forms/PictureDialogs.h"
#include "forms/widgets/PicturePreview.h"
#include "forms/widgets/PreviewWindow.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace qsnap;
using namespace qsnap::test;

namespace {

// Tests the preview pane alone, then the window it opens, and last the pane inside both dialogs.
// initTestCase prepares the files once: some that cannot be shown and two solid red bitmaps, so
// that a drawn picture can be found by its colour. A test hands a path to showFile and reads the
// result from the pane's caption, picture area and button. Windows and dialogs are modal, so their
// inspection is armed with whenModal before the click or Execute that opens them.
QLabel *captionOf(PicturePreview *pane)
{
    return pane->findChild<QLabel *>(QStringLiteral("caption"));
}

// Looked up by type without a name, so it gives the first PictureArea found in the pane.
PictureArea *areaOf(PicturePreview *pane)
{
    return pane->findChild<PictureArea *>();
}

// findChild gives null when no child bears the name, so a button renamed in the pane has to be
// renamed here too.
QToolButton *buttonOf(PicturePreview *pane)
{
    return pane->findChild<QToolButton *>(QStringLiteral("previewButton"));
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A solid red bitmap file written by ImageMagick.
void makeRedBitmap(const QString &path, int width, int height)
{
    QProcess convert;
    // The arguments go to the program as a list, without a shell, so a path with spaces stays
    // whole. The BMP3: prefix sets the format whatever the file's extension.
    convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height),
                                              QStringLiteral("xc:red"), QStringLiteral("BMP3:") + path});
    // Also false when the program could not be started, so the exit code is read only after a
    // finished run.
    QVERIFY2(convert.waitForFinished(), "ImageMagick convert did not run");
    QCOMPARE(convert.exitCode(), 0);
}

// Leaves room for slight colour changes but not for blended edges: red mixed half with white has
// green and blue near 128 and does not count.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// What the preview window showed before Escape closed it.
struct PreviewWindowSeen {
    // Stays false when no window came or when the modal widget was of another type; the other
    // fields then mean nothing.
    bool found = false;
    QString title;
    bool modal = false;
    bool resizable = false;
    bool redCorners = false;
    bool closedByEscape = false;
};

void inspectNextPreviewWindow(PreviewWindowSeen *seen)
{
    whenModal([seen](QWidget *modal) {
        auto *window = qobject_cast<PreviewWindow *>(modal);
        // Another modal widget is closed rather than left open, as its event loop would keep the
        // test waiting.
        if (!window) {
            modal->close();
            return;
        }
        seen->found = true;
        seen->title = window->windowTitle();
        seen->modal = window->isModal() && window->windowModality() == Qt::ApplicationModal;
        // A grip alone is not enough: with equal minimum and maximum sizes the window could not
        // change size.
        seen->resizable = window->isSizeGripEnabled() && window->minimumSize() != window->maximumSize();
        // Stretched over the whole client area, also after a resize.
        window->resize(300, 120);
        // 300 by 120 is far from the 4:3 of red.bmp, so a picture kept in proportion would leave
        // bare strips and at least one checked corner would not be red.
        const QImage shown = window->grab().toImage();
        // The size grip takes the bottom-right corner.
        seen->redCorners = isRed(shown.pixel(1, 1)) && isRed(shown.pixel(shown.width() - 2, 1))
                           && isRed(shown.pixel(1, shown.height() - 2));
        QTest::keyClick(window, Qt::Key_Escape);
        // Noted before the fallback below, which closes the window if Escape did not, so that the
        // test fails instead of hanging.
        seen->closedByEscape = !window->isVisible();
        if (window->isVisible())
            window->reject();
    });
}

} // namespace

class PicturePreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void showsNothingForWhatDoesNotLoad_data();
    void showsNothingForWhatDoesNotLoad();
    QSNAP_SAMPLES void showsEveryKindOfPicture_data();
    QSNAP_SAMPLES void showsEveryKindOfPicture();
    void forgetsThePictureWhenTheNextFileFails();
    void drawsThePictureCentredOrScaledDown_data();
    void drawsThePictureCentredOrScaledDown();
    void opensThePreviewWindow_data();
    void opensThePreviewWindow();
    void opensAtASizeThatShowsThePicture_data();
    void opensAtASizeThatShowsThePicture();
    void followsTheSelectionInBothDialogs_data();
    void followsTheSelectionInBothDialogs();

private:
    // Filled by initTestCase and only read afterwards, so the tests do not depend on each other's
    // order.
    QTemporaryDir dir_;
};

// Qt Test runs this before the other tests and skips them if it fails, so they can take the files
// for granted.
void PicturePreviewTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    write(dir_.filePath(QStringLiteral("garbage.bmp")), "this is no bitmap at all");
    write(dir_.filePath(QStringLiteral("text.txt")), "hello");
    // The length is given because a plain string would end at its first zero byte and leave the
    // file empty, which is another row's case.
    write(dir_.filePath(QStringLiteral("short.ico")), QByteArray("\0\0", 2));
    write(dir_.filePath(QStringLiteral("empty.bmp")), QByteArray());
    makeRedBitmap(dir_.filePath(QStringLiteral("red.bmp")), 40, 30);
    // Four times as wide as high and wider than the pane's room, for the test that scales down.
    makeRedBitmap(dir_.filePath(QStringLiteral("wide.bmp")), 800, 200);
}

void PicturePreviewTest::showsNothingForWhatDoesNotLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.bmp";
    QTest::newRow("not a bitmap") << "garbage.bmp";
    QTest::newRow("unknown extension") << "text.txt";
    QTest::newRow("truncated icon") << "short.ico";
    QTest::newRow("empty bitmap, nothing to draw") << "empty.bmp";
    QTest::newRow("a folder") << ".";
    QTest::newRow("no path") << "";
}

void PicturePreviewTest::showsNothingForWhatDoesNotLoad()
{
    QFETCH(QString, name);
    PicturePreview pane;
    // The empty row passes a null string. Joined to dir_ it would name the folder, which the "."
    // row already covers.
    pane.showFile(name.isEmpty() ? QString() : dir_.filePath(name));
    QCOMPARE(captionOf(&pane)->text(), QStringLiteral("画像:"));
    QCOMPARE(areaOf(&pane)->text(), QStringLiteral("(なし)"));
    QVERIFY(!buttonOf(&pane)->isEnabled());
    QVERIFY(!pane.picture().HasGraphic());
}

// An empty caption means that the expected text is built from the loaded picture's own size, as
// for the metafiles. The bitmap and icon rows fix the numbers.
void PicturePreviewTest::showsEveryKindOfPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");

    const QString corpus = qsnap::test::samplesDir();
    QTest::newRow("bitmap") << dir_.filePath(QStringLiteral("red.bmp")) << " (40x30)";
    QTest::newRow("icon") << corpus + "/ico/smile.ico" << " (32x32)";
    QTest::newRow("enhanced metafile") << corpus + "/emf/drawing.emf" << QString();
    QTest::newRow("windows metafile") << corpus + "/wmf/drawing.wmf" << QString();
}

void PicturePreviewTest::showsEveryKindOfPicture()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    PicturePreview pane;
    pane.showFile(path);
    QVERIFY(pane.picture().HasGraphic());
    // A metafile's shown size is its own; the caption reports whatever it is.
    if (caption.isEmpty())
        caption = QStringLiteral(" (%1x%2)").arg(pane.picture().Width()).arg(pane.picture().Height());
    QCOMPARE(captionOf(&pane)->text(), caption);
    // The placeholder text must be gone once there is a picture.
    QCOMPARE(areaOf(&pane)->text(), QString());
    QVERIFY(buttonOf(&pane)->isEnabled());
}

void PicturePreviewTest::forgetsThePictureWhenTheNextFileFails()
{
    PicturePreview pane;
    pane.showFile(dir_.filePath(QStringLiteral("red.bmp")));
    // Proves that there was a picture to forget; without it the checks below would also pass on a
    // pane that never loaded one.
    QVERIFY(buttonOf(&pane)->isEnabled());
    pane.showFile(dir_.filePath(QStringLiteral("garbage.bmp")));
    QCOMPARE(captionOf(&pane)->text(), QStringLiteral("画像:"));
    QCOMPARE(areaOf(&pane)->text(), QStringLiteral("(なし)"));
    QVERIFY(!buttonOf(&pane)->isEnabled());
    QVERIFY(!pane.picture().HasGraphic());
}

void PicturePreviewTest::drawsThePictureCentredOrScaledDown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");

    QTest::newRow("fits: own size, centred") << "red.bmp" << true;
    QTest::newRow("too wide: scaled down, proportions kept") << "wide.bmp" << false;
}

void PicturePreviewTest::drawsThePictureCentredOrScaledDown()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);

    PicturePreview pane;
    pane.resize(240, 300);
    pane.show();
    // The area has its final size only after layout, and both the drawing and the expected
    // rectangle depend on it.
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.showFile(dir_.filePath(name));
    PictureArea *area = areaOf(&pane);
    const QImage drawn = area->grab().toImage();

    // Grows into the bounding box of the red pixels: an empty rectangle joined with a one-pixel
    // one gives that pixel, and each later one widens it.
    QRect red;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (isRed(drawn.pixel(x, y)))
                red |= QRect(x, y, 1, 1);
    const QRect room = area->contentsRect();
    // Guards the test's own premise: in a room of 800 or more, wide.bmp would fit and nothing
    // would be scaled.
    QVERIFY(room.width() < 800);
    // Scaled down, the picture spans the room's width at a quarter of it in height.
    const QSize drawnSize = fits ? QSize(40, 30) : QSize(room.width(), room.width() / 4);
    // For wide.bmp in a room 220 wide, this is 220 by 55, moved to the middle of the room.
    QRect expected(QPoint(), drawnSize);
    expected.moveCenter(room.center());
    // Smoothing may soften one pixel at each edge.
    QVERIFY2(qAbs(red.width() - drawnSize.width()) <= 1 && qAbs(red.height() - drawnSize.height()) <= 1,
             qPrintable(QStringLiteral("drawn %1x%2").arg(red.width()).arg(red.height())));
    // The distance adds both axes, so it allows one pixel each way for rounded centres and
    // softened edges.
    QVERIFY2((red.center() - expected.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("drawn at %1,%2").arg(red.x()).arg(red.y())));
}

void PicturePreviewTest::opensThePreviewWindow_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("preview button") << false;
    QTest::newRow("double click on the picture") << true;
}

void PicturePreviewTest::opensThePreviewWindow()
{
    QFETCH(bool, byDoubleClick);
    PicturePreview pane;
    pane.resize(240, 260);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    // With nothing loaded, nothing opens (a window that did is closed again).
    pane.showFile(dir_.filePath(QStringLiteral("garbage.bmp")));
    bool opened = false;
    whenModal([&](QWidget *modal) { opened = true; modal->close(); }, 300);
    if (byDoubleClick)
        QTest::mouseDClick(areaOf(&pane), Qt::LeftButton);
    else
        QTest::mouseClick(buttonOf(&pane), Qt::LeftButton);
    // Runs the event loop for longer than the 300 given to the watch above, so a window that opens
    // late is noticed before opened is read.
    QTest::qWait(400);
    QVERIFY(!opened);

    pane.showFile(dir_.filePath(QStringLiteral("red.bmp")));
    PreviewWindowSeen seen;
    inspectNextPreviewWindow(&seen);
    if (byDoubleClick)
        QTest::mouseDClick(areaOf(&pane), Qt::LeftButton);
    else
        QTest::mouseClick(buttonOf(&pane), Qt::LeftButton);
    // Keeps handling events until the window has been seen, as it need not open within the click
    // itself.
    QTRY_VERIFY(seen.found);
    QCOMPARE(buttonOf(&pane)->toolTip(), QStringLiteral("プレビュー"));
    QCOMPARE(seen.title, QStringLiteral("プレビュー"));
    QVERIFY(seen.modal);
    QVERIFY(seen.resizable);
    QVERIFY(seen.redCorners);
    QVERIFY(seen.closedByEscape);
}

void PicturePreviewTest::opensAtASizeThatShowsThePicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("proportionsKept");

    QTest::newRow("small: magnified by whole steps") << QSize(40, 30) << true;
    QTest::newRow("one pixel") << QSize(1, 1) << true;
    QTest::newRow("fits: its own size") << QSize(320, 200) << true;
    QTest::newRow("larger than the screen: scaled down") << QSize(4000, 1000) << true;
    // The caption needs more width than 20 pixels, so the window cannot have the picture's shape
    // and only the size limits are checked.
    QTest::newRow("narrower than the caption, too tall to magnify") << QSize(20, 440) << false;
}

// Wide enough for its caption, inside three quarters of the screen, and where it can,
// with the picture's proportions.
void PicturePreviewTest::opensAtASizeThatShowsThePicture()
{
    QFETCH(QSize, picture);
    QFETCH(bool, proportionsKept);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::red);
    PreviewWindow window(image);
    const QSize size = window.size();
    // Three quarters in each direction: a screen with 1920 by 1040 available gives 1440 by 780.
    const QSize room = window.screen()->availableSize() * 3 / 4;
    QVERIFY2(size.width() >= captionRoom(&window), qPrintable(QStringLiteral("%1 wide").arg(size.width())));
    // The caption outranks the width limit, so on a very narrow screen the window may be wider
    // than three quarters of it. The height has no such exception.
    QVERIFY(size.width() <= std::max(room.width(), captionRoom(&window)) && size.height() <= room.height());
    if (!proportionsKept)
        return;
    // Rounding may take a pixel off the shorter side.
    const qreal ratio = qreal(picture.width()) / picture.height();
    // One pixel of height is worth ratio pixels of width, so 4000 by 1000 may be off by 4, while
    // narrower shapes get at least 1.
    QVERIFY2(qAbs(size.width() - size.height() * ratio) <= std::max(1.0, ratio),
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // A picture that fits is shown at a whole multiple, the same both ways: 40 by 30 at 240 by 180
    // passes with 6 and 6. Larger pictures are scaled down and have no such factor.
    if (picture.width() <= room.width() && picture.height() <= room.height()) {
        QCOMPARE(size.width() % picture.width(), 0);
        QCOMPARE(size.width() / picture.width(), size.height() / picture.height());
    }
}

void PicturePreviewTest::followsTheSelectionInBothDialogs_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("open dialog") << false;
    QTest::newRow("save dialog") << true;
}

void PicturePreviewTest::followsTheSelectionInBothDialogs()
{
    QFETCH(bool, saving);
    TOpenPictureDialog openDialog;
    TSavePictureDialog saveDialog;
    // Both dialogs exist, but only the chosen one is run, through their common base. The cast
    // gives the two branches one type.
    TPictureDialog &dialog = saving ? static_cast<TPictureDialog &>(saveDialog) : openDialog;
    dialog.Filter = PictureFilter;
    // No such file exists, so the first caption read is that of an empty pane.
    dialog.FileName = dir_.filePath(QStringLiteral("shot00.bmp"));

    QStringList captions;
    whenModal([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        PicturePreview *pane = previewPane(fileDialog);
        captions << captionOf(pane)->text();
        // The bad file stands between two good ones, to show that the pane clears itself and then
        // recovers.
        for (const char *name : {"red.bmp", "garbage.bmp", "wide.bmp"}) {
            const QString path = dir_.filePath(QString::fromLatin1(name));
            // Tries the click again until the file has appeared in the list. A failure only warns,
            // so that reject is still reached and Execute can return.
            if (!QTest::qWaitFor([&] { return clickFileInList(fileDialog, path); }, 3000))
                qWarning("could not click %s in the file list", name);
            captions << captionOf(pane)->text();
        }
        fileDialog->reject();
    });
    dialog.Execute();
    // Four captions: one on opening and one after each of the three clicks.
    QCOMPARE(captions, (QStringList{"画像:", " (40x30)", "画像:", " (800x200)"}));
}

QSNAP_TEST_MAIN(PicturePreviewTest)
#include "PicturePreviewTest.moc"
