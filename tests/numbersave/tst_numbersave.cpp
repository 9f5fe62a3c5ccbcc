// The numbered-save window: its form, showing and hiding it, and the numbered
// save on a drop with the path it builds and the number it leaves.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "TestApplication.h"

#include <QDir>
#include <QFontInfo>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

// Each test gets freshly started forms and reaches them through global pointers such as NumberSave
// and MainForm. A drop is made by calling the handler directly. It can open modal windows and
// return only after they close, so a test arranges the answers before it drops.
class NumberSaveTest : public QObject {
    Q_OBJECT
    FormsFixture forms;
    QTemporaryDir dir;
    // The current directory from before the tests; cleanup() returns to it after each test.
    QString home;
    QString folder; // the temporary folder as the folder list gives it

    // A raw edit text, as the context menu of the original control could leave it.
    static void setRawEditText(const QString &text) { static_cast<QLineEdit *>(NumberSave->NumFNo)->setText(text); }

    // Reads the message box that comes up once the save dialog has gone.
    static void answerMessageBoxAfterTheDialog(MessageBoxSeen *report)
    {
        // The box is answered from inside the callback and not at once, so that this does not
        // compete with the answer arranged for the save dialog. The callback holds only the
        // pointer, so report must live until the drop has returned.
        whenModal([report](QWidget *) { answerMessageBox(report); });
    }

    // Drops the active capture window on the picture, as the drop event does.
    static void drop() { NumberSave->Image1DragDrop(NumberSave->Image1, nullptr, 10, 10); }

private slots:
    void initTestCase()
    {
        home = QDir::currentPath();
        folder = QDir(dir.path()).canonicalPath();
    }
    void init()
    {
        // The directory has to be set before the forms start, because the folder list takes its
        // first folder from it.
        QVERIFY(QDir::setCurrent(folder));
        forms.start();
    }
    void cleanup()
    {
        forms.stop();
        QDir::setCurrent(home);
    }

    void startsHiddenWithItsControls()
    {
        QVERIFY(!NumberSave->isVisible());
        QCOMPARE(NumberSave->windowTitle(), QStringLiteral("連番保存"));
        QVERIFY(NumberSave->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(NumberSave->size(), QSize(268, 158));
        QCOMPARE(NumberSave->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(NumberSave->font().pixelSize(), 12);
        // font() merely repeats the family that was asked for; QFontInfo tells which font is
        // really used. The test therefore needs an installed font with IPA in its family name to
        // stand in for the requested one.
        QVERIFY(QFontInfo(NumberSave->font()).family().contains(QStringLiteral("IPA")));
        QCOMPARE(NumberSave->NumFName->text(), QString());
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("00"));
        QCOMPARE(NumberSave->DirectoryListBox1->Directory(), folder);
        // These three checks fix the Tab order: name, number, drive, folder. Each control must
        // follow the previous one directly, with no other widget between them.
        QCOMPARE(NumberSave->NumFName->nextInFocusChain(), NumberSave->NumFNo);
        QCOMPARE(NumberSave->NumFNo->nextInFocusChain(), NumberSave->DriveComboBox1);
        QCOMPARE(NumberSave->DriveComboBox1->nextInFocusChain(), NumberSave->DirectoryListBox1);
    }

    void controlBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("Image1") << "Image1" << QRect(160, 8, 105, 145);
        QTest::newRow("NumFName") << "NumFName" << QRect(8, 128, 113, 20);
        QTest::newRow("NumFNo") << "NumFNo" << QRect(128, 128, 25, 20);
        QTest::newRow("DriveComboBox1") << "DriveComboBox1" << QRect(8, 8, 145, 18);
        QTest::newRow("DirectoryListBox1") << "DirectoryListBox1" << QRect(8, 32, 145, 89);
    }
    void controlBounds()
    {
        QFETCH(QString, name);
        QFETCH(QRect, bounds);
        // The lookup goes by object name, so renaming a control's object breaks its row even when
        // the layout is unchanged.
        auto *control = NumberSave->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), bounds);
    }

    void showsTheDropPicture()
    {
        // This is the size of the picture itself, slightly smaller than the 105 by 145 control
        // that holds it.
        const TPicture &picture = NumberSave->Image1->Picture();
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(101, 143));
        // get_if gives null when the picture holds another kind of graphic, so the check below
        // also proves that it is a bitmap.
        const auto *bitmap = std::get_if<codec::Bitmap>(picture.graphic());
        QVERIFY(bitmap);
        QCOMPARE(int(bitmap->bitsPerPixel), 8);
        // The palette is shorter than the 256 entries that 8 bits could address.
        QCOMPARE(bitmap->palette.size(), size_t(216));
    }

    void theButtonShowsOneWindowAndTheCloseBoxHidesIt()
    {
        QTest::mouseClick(MainForm->ToolButton6, Qt::LeftButton);
        QVERIFY(NumberSave->isVisible());
        // A second click while the window is open must neither hide it nor create another one.
        QTest::mouseClick(MainForm->ToolButton6, Qt::LeftButton);
        QVERIFY(NumberSave->isVisible());
        QCOMPARE(MainForm->findChildren<TNumberSave *>().size(), 1);

        QTest::keyClicks(NumberSave->NumFName, QStringLiteral("shot"));
        // The name, number and folder are changed from their starting values, so that the checks
        // after reopening can tell a window that was only hidden from one built anew.
        NumberSave->NumFNo->setText(QStringLiteral("7"));
        NumberSave->DirectoryListBox1->setDirectory(QStringLiteral("/"));
        QVERIFY(NumberSave->close());
        QVERIFY(!NumberSave->isVisible());
        QTest::mouseClick(MainForm->ToolButton6, Qt::LeftButton);
        QVERIFY(NumberSave->isVisible());
        QCOMPARE(NumberSave->NumFName->text(), QStringLiteral("shot"));
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("07"));
        QCOMPARE(NumberSave->DirectoryListBox1->Directory(), QStringLiteral("/"));
    }

    void onlyThePictureTakesDrops()
    {
        bool accept = false;
        // accept starts out false, so only the handler can have made it true.
        NumberSave->Image1DragOver(NumberSave->Image1, nullptr, 1, 1, dsDragMove, accept);
        QVERIFY(accept);
        QVERIFY(NumberSave->Image1->acceptDrops());
        // The list's viewport is tested separately because it is a widget with its own acceptDrops
        // flag.
        for (QWidget *other : {static_cast<QWidget *>(NumberSave), static_cast<QWidget *>(NumberSave->NumFName),
                               static_cast<QWidget *>(NumberSave->NumFNo), static_cast<QWidget *>(NumberSave->DriveComboBox1),
                               static_cast<QWidget *>(NumberSave->DirectoryListBox1),
                               NumberSave->DirectoryListBox1->viewport()})
            QVERIFY2(!other->acceptDrops(), qPrintable(other->objectName()));
    }

    void dropSavesUnderTheNumberedName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("next");
        // <dir> is the temporary folder. Nothing is written to the root: that row cancels.
        QTest::newRow("root folder") << "/" << "a" << "01" << "/a01.bmp" << "02";
        QTest::newRow("empty name") << "<dir>" << "" << "05" << "<dir>/05.bmp" << "06";
        QTest::newRow("untouched field") << "<dir>" << "a" << "00" << "<dir>/a00.bmp" << "01";
        QTest::newRow("09 to 10") << "<dir>" << "a" << "09" << "<dir>/a09.bmp" << "10";
        // 99 + 1 is 100, of which the two-digit field keeps the last two digits.
        QTest::newRow("99 wraps to 00") << "<dir>" << "a" << "99" << "<dir>/a99.bmp" << "00";
        QTest::newRow("typed 5 on the first position") << "<dir>" << "a" << "50" << "<dir>/a50.bmp" << "51";
        // The edit text enters the path as it stands, giving a5.bmp and not a05.bmp. The next
        // number goes through the mask, so 6 is shown as 06.
        QTest::newRow("one character") << "<dir>" << "a" << "5" << "<dir>/a5.bmp" << "06";
        // The name is joined on without trimming or cleaning: the space and the final dot stay,
        // and 07.bmp follows directly.
        QTest::newRow("name as typed") << "<dir>" << "shot 1." << "07" << "<dir>/shot 1.07.bmp" << "08";
    }
    void dropSavesUnderTheNumberedName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, editText);
        QFETCH(QString, path);
        QFETCH(QString, next);
        // The fetched local hides the member of the same name, hence this->folder for the real
        // path.
        folder.replace(QStringLiteral("<dir>"), this->folder);
        path.replace(QStringLiteral("<dir>"), this->folder);
        const bool intoRoot = folder == u"/";

        TMDIChild *child = forms.childWithPicture(12, 9);
        NumberSave->DirectoryListBox1->setDirectory(folder);
        NumberSave->NumFName->setText(name);
        // Goes past the field's own setText(), which would pad 5 to 05 and spoil the one-character
        // row.
        setRawEditText(editText);
        FileDialogSeen seen;
        // The answer must be in place before the drop, since the dialog is modal and drop() does
        // not return while it is open.
        if (intoRoot)
            cancelNextFileDialog(&seen);
        else
            confirmNextFileDialog(&seen);
        drop();

        QVERIFY(seen.found);
        QCOMPARE(seen.nameBoxText, path);
        QCOMPARE(NumberSave->NumFNo->EditText(), next);
        // The root row was cancelled, so there is no file to check, but its number has already
        // been seen to advance.
        if (intoRoot)
            return;
        QVERIFY(QFileInfo(path).isFile());
        // The label shows 1 while nothing has been saved and 2 after this save; the tests for
        // cancelled and failed saves expect it to stay at 1.
        QCOMPARE(child->Label1->text(), QStringLiteral("2"));
        QCOMPARE(child->windowTitle(), path);
        // The temporary folder is shared by all tests, so the file is removed again.
        QVERIFY(QFile::remove(path));
    }

    void twoDropsInARow()
    {
        forms.childWithPicture(12, 9);
        NumberSave->NumFName->setText(QStringLiteral("w"));
        NumberSave->NumFNo->setText(QStringLiteral("99"));
        confirmNextFileDialog();
        drop();
        // One arranged answer serves one dialog, so the second drop needs its own. That drop uses
        // the number left by the first: 99 is saved, then 00, and 01 remains.
        confirmNextFileDialog();
        drop();
        QVERIFY(QFileInfo(folder + "/w99.bmp").isFile());
        QVERIFY(QFileInfo(folder + "/w00.bmp").isFile());
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("01"));
    }

    void aCancelledDialogStillAdvances()
    {
        TMDIChild *child = forms.childWithPicture(12, 9);
        NumberSave->NumFName->setText(QStringLiteral("c"));
        NumberSave->NumFNo->setText(QStringLiteral("3"));
        cancelNextFileDialog();
        drop();
        // Cancelling counts as a normal end of the save, so 03 moves on to 04 although no file was
        // written.
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("04"));
        QVERIFY(!QFileInfo::exists(folder + "/c03.bmp"));
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
    }

    void aFailedSaveKeepsTheNumber()
    {
        // A name into a folder that does not exist: the file cannot be created.
        TMDIChild *child = forms.childWithPicture(12, 9);
        NumberSave->NumFName->setText(QStringLiteral("missing/f"));
        NumberSave->NumFNo->setText(QStringLiteral("3"));
        confirmNextFileDialog();
        MessageBoxSeen report;
        answerMessageBoxAfterTheDialog(&report);
        guarded(drop);
        QCOMPARE(report.text, QStringLiteral("ファイル %1 を作成できません.").arg(folder + "/missing/f03.bmp"));
        QCOMPARE(report.caption, QStringLiteral("q_snap"));
        // Unlike a cancelled dialog, an error ends the drop before the number is advanced, so 03
        // can be used again.
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("03"));
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
    }

    void anEmptyEditTextSavesThenReportsTheConversion()
    {
        forms.childWithPicture(12, 9);
        NumberSave->NumFName->setText(QStringLiteral("e"));
        setRawEditText(QString());
        FileDialogSeen seen;
        confirmNextFileDialog(&seen);
        MessageBoxSeen report;
        answerMessageBoxAfterTheDialog(&report);
        guarded(drop);
        // An empty number adds nothing to the path, leaving the name and the extension. The save
        // is finished before the text is converted to a number, so the file exists although the
        // drop ends in an error and the field stays empty.
        QCOMPARE(seen.nameBoxText, folder + "/e.bmp");
        QVERIFY(QFileInfo(folder + "/e.bmp").isFile());
        QCOMPARE(report.text, QStringLiteral("'' は整数ではありません."));
        QCOMPARE(report.icon, int(QMessageBox::Critical));
        QCOMPARE(NumberSave->NumFNo->EditText(), QString());
    }

    void withoutACaptureWindowTheSaveSaysSoAndTheNumberAdvances()
    {
        MessageBoxSeen seen;
        // Arranged directly, not through answerMessageBoxAfterTheDialog(), because no save dialog
        // comes first here.
        answerMessageBox(&seen);
        drop();
        QCOMPARE(seen.text, QStringLiteral("画像がありません"));
        // The message does not stop the drop: the number goes from 00 to 01 with nothing saved.
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("01"));
    }
};

QSNAP_TEST_MAIN(NumberSaveTest)
#include "tst_numbersave.moc"
