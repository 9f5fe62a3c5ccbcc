// Capture windows: sized to their picture, the close question, and release.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "TestApplication.h"

#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

// Checks how a capture window takes its size from its picture, when closing it asks about saving,
// and how it is released. Before each test a probe window with a huge picture is made to learn the
// default size, which the size tests then use as their base. Closing tests set the window's
// Label1, where "1" means unsaved and "2" saved, and arrange the answers to modal boxes before
// they ask for the close. A QPointer tells them when the window object is really gone.
class ChildWindowTest : public QObject {
    Q_OBJECT
    FormsFixture forms;
    // Measured anew by init() and not written as a constant; the table rows are differences from
    // it.
    QSize defaultSize;

    TMDIChild *childWithPicture(QSize size)
    {
        // True when either side is zero or less, as in a default QSize of -1 by -1. An empty
        // bitmap is assigned then, so the window has a graphic without an extent.
        if (size.isEmpty()) {
            MainForm->Image1->Picture().Assign(codec::Bitmap{});
            MainForm->CreateChildWindow(QStringLiteral("無題"));
            return MainForm->ActiveMDIChild();
        }
        return forms.childWithPicture(size.width(), size.height());
    }
    // A close request from the title bar, with the question answered by `answer`.
    void closeAnswering(TMDIChild *child, const QString &answer, MessageBoxSeen *seen)
    {
        // Has to come before close(), which does not return while the question is up.
        answerMessageBox(seen, answer);
        child->close();
    }

private slots:
    void init()
    {
        forms.start();
        MainForm->resize(900, 700);
        // A picture larger than any default window leaves the default size as it is.
        TMDIChild *probe = childWithPicture(QSize(5000, 5000));
        defaultSize = probe->size();
        // Deleted directly, not closed, so that no question comes up and the test starts with no
        // capture window open.
        delete probe;
    }
    void cleanup() { forms.stop(); }

    void sizeFollowsThePicture_data()
    {
        QTest::addColumn<QSize>("shrink"); // picture = default size - shrink (negative: larger)
        QTest::addColumn<QSize>("grow");   // expected window size = picture + grow, or default where -1
        // A window fitted to its picture is 8 wider and 27 higher than it: a picture of 282 by 180
        // gives 290 by 207.
        QTest::newRow("smaller both ways") << QSize(100, 100) << QSize(8, 27);
        QTest::newRow("larger both ways") << QSize(-50, -50) << QSize(-1, -1);
        // Width and height are decided apart: the width stays at the default while the height
        // follows the picture.
        QTest::newRow("wider, lower") << QSize(-50, 100) << QSize(-1, 27);
        QTest::newRow("narrower, higher") << QSize(100, -50) << QSize(8, -1);
        // Equal counts as not smaller, so the width stays at the default.
        QTest::newRow("as wide as the window") << QSize(0, 100) << QSize(-1, 27);
        // The picture is one less than the default each way, yet with 8 and 27 added the window
        // comes out 7 wider and 26 higher than the default.
        QTest::newRow("one pixel narrower grows the window") << QSize(1, 1) << QSize(8, 27);
    }
    void sizeFollowsThePicture()
    {
        QFETCH(QSize, shrink);
        QFETCH(QSize, grow);
        const QSize picture = defaultSize - shrink;
        TMDIChild *child = childWithPicture(picture);
        QCOMPARE(child->Image1->size(), picture);
        // A negative grow stands for the default size in that direction.
        const int width = grow.width() < 0 ? defaultSize.width() : picture.width() + grow.width();
        const int height = grow.height() < 0 ? defaultSize.height() : picture.height() + grow.height();
        QCOMPARE(child->size(), QSize(width, height));
    }

    void pictureThatFitsShowsWhole_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("main window shown") << false;
        QTest::newRow("made while the main window is minimised, as after a grab") << true;
    }
    void pictureThatFitsShowsWhole()
    {
        QFETCH(bool, minimised);
        if (minimised)
            MainForm->showMinimized();
        TMDIChild *child = childWithPicture(QSize(120, 90));
        if (minimised)
            MainForm->showNormal();
        // The viewport has to match the picture exactly; one pixel less would bring up a scroll
        // bar, which would take room from the other direction too.
        QTRY_COMPARE(child->ScrollBox->viewport()->size(), QSize(120, 90));
        QVERIFY2(MainForm->MDIClient->viewport()->rect().contains(child->geometry()),
                 qPrintable(QStringLiteral("placed at %1,%2").arg(child->x()).arg(child->y())));
        QVERIFY(!child->ScrollBox->horizontalScrollBar()->isVisible());
        QVERIFY(!child->ScrollBox->verticalScrollBar()->isVisible());
    }

    void emptyPictureKeepsTheDesignSize()
    {
        TMDIChild *child = childWithPicture(QSize());
        QCOMPARE(child->Image1->size(), QSize(282, 180));
        QCOMPARE(child->size(), QSize(290, 207));
    }

    void largerPictureScrolls()
    {
        TMDIChild *child = childWithPicture(defaultSize + QSize(200, 200));
        QTRY_VERIFY(child->ScrollBox->horizontalScrollBar()->isVisible());
        QVERIFY(child->ScrollBox->verticalScrollBar()->isVisible());
        QCOMPARE(child->ScrollBox->verticalScrollBar()->singleStep(), 8);
    }

    void newWindowIsActiveAndUnsaved()
    {
        TMDIChild *first = childWithPicture(QSize(20, 20));
        TMDIChild *second = childWithPicture(QSize(30, 30));
        QCOMPARE(MainForm->ActiveMDIChild(), second);
        QVERIFY(first != second);
        QCOMPARE(second->Label1->text(), QStringLiteral("1"));
        QVERIFY(!second->Label1->isVisible());
        QVERIFY(!second->windowIcon().isNull());
    }

    void closeQuestionText()
    {
        TMDIChild *child = childWithPicture(QSize(20, 20));
        MessageBoxSeen seen;
        // Cancel closes without saving, so no save dialog follows that would need an answer.
        closeAnswering(child, QStringLiteral("キャンセル"), &seen);
        QCOMPARE(seen.caption, QStringLiteral("確認"));
        // The text writes Cancel in half-width kana and the button in full-width, so the two
        // strings must not be made alike.
        QCOMPARE(seen.text, QStringLiteral("この画像は保存されていません。保存しますか？\nOK      :保存して終了\nｷｬﾝｾﾙ:保存せずに終了"));
        QCOMPARE(seen.icon, int(QMessageBox::Question));
        QCOMPARE(seen.buttons, (QStringList{"OK", "キャンセル"}));
    }

    void closeQuestionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("saveDialogOpens");
        QTest::newRow("Enter answers OK") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc answers Cancel") << int(Qt::Key_Escape) << false;
    }
    void closeQuestionKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, saveDialogOpens);
        QPointer<TMDIChild> child = childWithPicture(QSize(20, 20));
        bool dialogOpened = false;
        whenModal([&](QWidget *box) {
            QTest::keyClick(box, Qt::Key(key));
            // The box's own loop ends after this handler returns, so the save dialog is not open
            // yet and its handler can still be set here.
            if (saveDialogOpens) {
                whenModal([&](QWidget *dialog) {
                    dialogOpened = true;
                    QTest::keyClick(dialog, Qt::Key_Escape);
                });
            }
        });
        child->close();
        QCOMPARE(dialogOpened, saveDialogOpens);
        // Either way the window goes, unsaved.
        QTRY_VERIFY(!child);
    }

    void savedWindowClosesWithoutAQuestion()
    {
        QPointer<TMDIChild> child = childWithPicture(QSize(20, 20));
        // Marks the picture as saved, as a real save would leave it, without writing a file.
        child->Label1->setText(QStringLiteral("2"));
        bool asked = false;
        whenModal([&](QWidget *modal) { asked = true; modal->close(); }, 300);
        child->close();
        QTRY_VERIFY(!child);
        QVERIFY(!asked);
    }

    void releaseWaitsForTheEventLoopAndAsecondRequestIsHarmless()
    {
        QPointer<TMDIChild> child = childWithPicture(QSize(20, 20));
        child->Label1->setText(QStringLiteral("2"));
        // Close() puts the deletion off to the event loop: straight after it the window still
        // exists and is still the active one, so a handler running in the window can finish.
        child->Close();
        QVERIFY(child);
        QCOMPARE(MainForm->ActiveMDIChild(), child.data());
        // A second request before the deletion has happened must not free the window twice or
        // upset the count of open windows.
        child->Close();
        QTRY_VERIFY(!child);
        QCOMPARE(MainForm->MDIChildCount(), 0);
    }
};

QSNAP_TEST_MAIN(ChildWindowTest)
#include "tst_childwindow.moc"
