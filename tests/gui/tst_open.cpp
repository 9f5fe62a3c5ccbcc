// Opening picture files into capture windows, and how each failure is shown.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "TestApplication.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

namespace {
// A cursor file: type 2, one 1 by 1 entry.
QByteArray cursorFile()
{
    // The length is given because the bytes contain NULs, at which a literal without one would
    // end. As little-endian 16-bit values they read 0, type 2, count 1.
    QByteArray bytes("\0\0\2\0\1\0", 6);
    // The entry announces 0x30 = 48 bytes of image data at offset 0x16 = 22, which is the 6-byte
    // header plus this 16-byte entry.
    bytes += QByteArray("\1\1\0\0\0\0\0\0", 8) + QByteArray("\x30\0\0\0\x16\0\0\0", 8);
    return bytes + QByteArray(0x30, '\0');
}
} // namespace

// Each test queues its answers to the file dialog and message box before it triggers the open
// command, because they have to be answered while that command is still running. The forms are
// started anew for each test, while the files are made once in initTestCase() and only read
// afterwards.
class OpenTest : public QObject {
    Q_OBJECT
    FormsFixture forms;
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    void open(const QString &path, FileDialogSeen *seen = nullptr)
    {
        typeIntoNextFileDialog(path, true, seen);
        MainForm->Open2->trigger();
    }

private slots:
    void initTestCase()
    {
        TPicture picture;
        picture.Assign(solidBitmap(6, 4, 0xff0000));
        picture.SaveToFile(path("good.bmp"));
        picture.SaveToFile(path("PICTURE.BMP"));
        picture.SaveToFile(path("shot.png"));
        picture.SaveToFile(path("noextension"));
        // The dot belongs to the folder, so a search for the last dot in the whole path would
        // wrongly find an extension for the file inside.
        QDir(dir.path()).mkdir(QStringLiteral("folder.bmp"));
        picture.SaveToFile(path("folder.bmp/picture"));
        writeBytes(path("empty.bmp"), {});
        writeBytes(path("empty.ico"), {});
        writeBytes(path("short.bmp"), "BM\0\0\0\0");
        // Changing the type's low byte from 2 to 1 turns the cursor into an icon, so here the
        // content contradicts the name.
        writeBytes(path("icon.bmp"), cursorFile().replace(2, 1, "\1"));
        writeBytes(path("cursor.ico"), cursorFile());
    }
    void init() { forms.start(); }
    void cleanup() { forms.stop(); }

    void opensIntoANewWindowCaptionedWithThePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("bitmap") << "good.bmp" << QSize(6, 4);
        QTest::newRow("upper-case extension") << "PICTURE.BMP" << QSize(6, 4);
        // An empty file counts as an empty bitmap, while a zero-byte icon is an error in
        // failures_data().
        QTest::newRow("zero-byte bitmap") << "empty.bmp" << QSize(0, 0);
    }
    void opensIntoANewWindowCaptionedWithThePath()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        FileDialogSeen seen;
        open(path(name), &seen);
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
        QVERIFY(seen.defaultSuffix.isEmpty());
        QVERIFY(seen.hasPreviewPane);
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), path(name));
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(QSize(child->Image1->Picture().Width(), child->Image1->Picture().Height()), size);
        // A 0 by 0 picture must not shrink the control to nothing.
        if (size.isEmpty())
            QCOMPARE(child->Image1->size(), QSize(282, 180));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("report"); // the default error report, not the plain box
        const QString invalid = QStringLiteral("ファイルが不正です。");
        QTest::newRow("other extension") << "shot.png" << invalid << false;
        QTest::newRow("no extension") << "noextension" << invalid << false;
        QTest::newRow("dot only in a folder name") << "folder.bmp/picture" << invalid << false;
        QTest::newRow("icon content named .bmp") << "icon.bmp" << invalid << false;
        QTest::newRow("cursor named .ico") << "cursor.ico" << invalid << false;
        QTest::newRow("missing file") << "missing.bmp" << "ファイル %1 は開けません." << true;
        // Without an extension the missing file gets the other message, so the name is judged
        // before the file is opened.
        QTest::newRow("missing file without extension") << "missing" << invalid << false;
        QTest::newRow("bitmap shorter than its file header") << "short.bmp" << "ストリームからの読み込みエラー." << true;
        QTest::newRow("zero-byte icon") << "empty.ico" << "ストリームからの読み込みエラー." << true;
    }
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(bool, report);
        forms.childWithPicture(3, 3);
        // Comparing the pointer later shows whether a failed open replaced the staged graphic,
        // even by one that looks the same.
        const Graphic *staged = MainForm->Image1->Picture().graphic();
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        open(path(name));
        // Only the missing-file text has a place for the path; calling arg() on a text without a
        // marker makes Qt print a warning.
        QCOMPARE(seen.text, shown.contains(u"%1") ? shown.arg(path(name)) : shown);
        QCOMPARE(seen.caption, QStringLiteral("q_snap"));
        QCOMPARE(seen.hasIcon, report);
        QCOMPARE(MainForm->MDIChildCount(), 1);
        QCOMPARE(MainForm->Image1->Picture().graphic(), staged);
    }

    void cancelChangesNothing()
    {
        cancelNextFileDialog();
        MainForm->Open2->trigger();
        QCOMPARE(MainForm->MDIChildCount(), 0);
        QVERIFY(!MainForm->Image1->Picture().HasGraphic());
    }

    void nextOpenStartsWithTheLastPathAndFilter()
    {
        MessageBoxSeen ignored;
        answerMessageBox(&ignored);
        // This first open fails, which shows that the path and filter are remembered even when no
        // window results.
        chooseFilterThenTypeIntoNextFileDialog(3, path("missing.ico"));
        MainForm->Open2->trigger();
        FileDialogSeen second;
        open(path("good.bmp"), &second);
        QCOMPARE(second.nameBoxText, path("missing.ico"));
        QCOMPARE(second.selectedFilter, QStringLiteral("アイコン (*.ico)"));
        QCOMPARE(MainForm->MDIChildCount(), 1);
    }

    void ctrlLOpensFromACaptureWindow()
    {
        TMDIChild *child = forms.childWithPicture(3, 3);
        FileDialogSeen seen;
        cancelNextFileDialog(&seen);
        // Qt matches shortcuts against the active window, so the key press below needs the main
        // form to be active.
        QApplication::setActiveWindow(MainForm);
        child->Image1->setFocus();
        QTest::keyClick(child->Image1, Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(seen.found);
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
    }
};

QSNAP_TEST_MAIN(OpenTest)
#include "tst_open.moc"
