// The Edit menu's copy command: when it is enabled, what it puts on the clipboard,
// and the one message it shows for any failure.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "SampleFiles.h"
#include "TestApplication.h"
#include "codec/PictureCodecs.h"
#include "forms/Clipboard.h"

#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>

using namespace qsnap;
using namespace qsnap::test;

namespace {

// The clipboard's BMP decoded by our reader, as an image to compare pixels with.
QImage clipboardBmp()
{
    // The named array keeps the bytes alive while readBmp works from a bare pointer and length
    // into them.
    const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/bmp"));
    TPicture picture;
    picture.Assign(codec::readBmp({reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())}));
    // QImage's comparison also looks at the format, so this image and the ones it is compared with
    // are all turned into ARGB32 first.
    return picture.image().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// QtTest runs init() before and cleanup() after each test slot, so the forms are started anew for
// each test and for each row of a data-driven one. The clipboard is not reset there; tests that
// depend on its old content set it themselves.
class ClipboardTest : public QObject {
    Q_OBJECT
    FormsFixture forms;

    // Any message box that comes up while `action` runs, closed and reported.
    static QString boxDuring(const std::function<void()> &action)
    {
        // A modal box blocks inside `action`, so only a timer running in the box's own event loop
        // can read and close it. An empty result stands for no box; with several boxes the last
        // text wins.
        QString seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = box->text();
                box->reject();
            }
        });
        watch.start(20);
        action();
        // A box may also come up after `action` has returned; 100 ms leave the 20 ms timer about
        // five chances to find it.
        QTest::qWait(100);
        return seen;
    }

    // Ctrl+C as the user presses it in `target`'s window.
    static void pressCtrlC(QWidget *target)
    {
        // Qt matches shortcuts against the active window, so the window is made active before the
        // key is sent.
        QApplication::setActiveWindow(target->window());
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    }

    static void openEditMenu()
    {
        // popup() returns at once, unlike exec(), and still announces the menu as about to show.
        // Closing it straight away leaves the menu items in the state that opening gave them.
        MainForm->Edit1->popup(QPoint(0, 0));
        MainForm->Edit1->close();
    }

    static TMDIChild *childFromFile(const QString &path)
    {
        // The picture has to be in the main form's image before the child window is created, the
        // same order as in the tests that assign a bitmap. The new child is then expected to be
        // the active one.
        MainForm->Image1->Picture().LoadFromFile(path);
        MainForm->CreateChildWindow(path);
        return MainForm->ActiveMDIChild();
    }

    // Ctrl+C on the active `child`: the clipboard holds its pixels as PNG and as a BMP
    // of `bitsPerPixel`, and the window keeps its picture and its state.
    static void copiesAsABitmap(TMDIChild *child, int bitsPerPixel)
    {
        // The reference follows whatever the child holds later, while `before` remembers the
        // graphic object itself, so the last comparison notices a replaced graphic even if its
        // pixels are equal. `expected` is taken before the copy for the same reason.
        const TPicture &picture = child->Image1->Picture();
        const Graphic *before = picture.graphic();
        const QImage expected = picture.bitmapForm().convertToFormat(QImage::Format_ARGB32);

        const QString box = boxDuring([] { pressCtrlC(MainForm); });
        // A failing QCOMPARE or QVERIFY returns from this helper only, not from the test that
        // called it, so callers make the helper their last step.
        QCOMPARE(box, QString());

        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat(QStringLiteral("image/png")));
        QVERIFY(data->hasFormat(QStringLiteral("image/bmp")));
        QVERIFY(data->hasImage());
        QCOMPARE(clipboardBmp(), expected);
        QCOMPARE(QImage::fromData(data->data(QStringLiteral("image/png")), "png").convertToFormat(QImage::Format_ARGB32),
                 expected);
        const QByteArray bmp = data->data(QStringLiteral("image/bmp"));
        // Byte 28 is the low byte of the bit count: 14 bytes of file header plus 14 into the
        // information header. Depths of 8, 24 and 32 fit in that one byte.
        QCOMPARE(int(uint8_t(bmp[28])), bitsPerPixel);
        // Copying is no save, and the window keeps its own picture.
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(picture.graphic(), before);
    }

private slots:
    void init() { forms.start(); }
    void cleanup() { forms.stop(); }

    void theEditMenuEnablesCopyOnlyWithCaptureWindows()
    {
        openEditMenu();
        QVERIFY(!MainForm->Copy1->isEnabled());
        TMDIChild *child = forms.childWithPicture(4, 4);
        openEditMenu();
        QVERIFY(MainForm->Copy1->isEnabled());
        child->Label1->setText(QStringLiteral("2")); // closes without the question
        child->Close();
        // The count is polled because the child may go away only once the event loop has run.
        QTRY_COMPARE(MainForm->MDIChildCount(), 0);
        QVERIFY(MainForm->Copy1->isEnabled()); // as the menu last found it
        openEditMenu();
        QVERIFY(!MainForm->Copy1->isEnabled());
    }

    void ctrlCWithoutCaptureWindowsDoesNothing()
    {
        // The text is a marker: if it is still there at the end, the key press neither replaced
        // nor cleared the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
        const QString box = boxDuring([] { pressCtrlC(MainForm); });
        QCOMPARE(box, QString());
        QVERIFY(!MainForm->Copy1->isEnabled());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    }

    void withNothingActiveTheBoxSaysSo()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
        // The answer is arranged before the click, because the click does not return while its
        // message box is open.
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        // The handler is called directly, since with no capture window the menu item is disabled
        // and Ctrl+C would not reach it.
        MainForm->Copy1Click(MainForm->Copy1);
        QCOMPARE(seen.text, QStringLiteral("コピーするものがありません。"));
        QCOMPARE(seen.caption, QStringLiteral("Copy Error"));
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QVERIFY(!seen.hasIcon);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    }

    void copiesAGrabAsABitmap()
    {
        codec::Bitmap grab = solidBitmap(7, 5, 0x102030);
        grab.row(2)[3 * 4] = 0xff; // one blue pixel, so the rows' order shows
        MainForm->Image1->Picture().Assign(std::move(grab));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        copiesAsABitmap(MainForm->ActiveMDIChild(), 32);
    }

    QSNAP_SAMPLES void copiesPictureFilesAsBitmaps_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("bitsPerPixel"); // of the clipboard's BMP
        // The two bitmap files are expected to keep their own depth on the clipboard; the icon and
        // the metafiles arrive as 32-bit bitmaps.
        QTest::newRow("8-bit bitmap with its palette") << "bmpsuite/g/pal8.bmp" << 8;
        QTest::newRow("24-bit bitmap") << "bmpsuite/g/rgb24.bmp" << 24;
        QTest::newRow("icon") << "ico/hopper.ico" << 32;
        QTest::newRow("Windows metafile") << "wmf/fjftest.wmf" << 32;
        QTest::newRow("enhanced metafile") << "emf/drawing.emf" << 32;
    }
    QSNAP_SAMPLES void copiesPictureFilesAsBitmaps()
    {
        QFETCH(QString, file);
        QFETCH(int, bitsPerPixel);
        copiesAsABitmap(childFromFile(samplesDir() + u'/' + file), bitsPerPixel);
    }

    void anEmptyPictureEmptiesTheClipboard()
    {
        // Here the marker text has to disappear, in contrast to the tests where no picture window
        // exists and the clipboard is left alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        MainForm->Image1->Picture().Assign(codec::Bitmap{});
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        const QString box = boxDuring([] { pressCtrlC(MainForm); });
        QCOMPARE(box, QString());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Having no data object at all and having one without formats both count as an empty
        // clipboard.
        QVERIFY(!data || data->formats().isEmpty());
        QCOMPARE(MainForm->ActiveMDIChild()->Label1->text(), QStringLiteral("1"));
    }

    void ctrlCInTheNameFieldCopiesThePictureNotTheText()
    {
        forms.childWithPicture(3, 3);
        MainForm->ToolButton6Click(MainForm->ToolButton6);
        NumberSave->NumFName->setText(QStringLiteral("name"));
        // With text selected, the field's own Ctrl+C would have something to copy. A clipboard
        // with a BMP and no text therefore shows that the form's command got the key first.
        NumberSave->NumFName->selectAll();
        NumberSave->NumFName->setFocus();
        pressCtrlC(NumberSave->NumFName);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat(QStringLiteral("image/bmp")));
        QVERIFY(!data->hasText());
    }
};

QSNAP_TEST_MAIN(ClipboardTest)
#include "tst_clipboard.moc"
