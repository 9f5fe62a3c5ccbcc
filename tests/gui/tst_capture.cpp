// Arming a capture and completing it, over a scripted desktop.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "TestApplication.h"

#include "codec/Exceptions.h"

#include <QMessageBox>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

// Drives a capture from arming to the finished capture window, with the scripted desktop standing
// in for the screen. A test sets what the desktop will report, arms through a button, menu entry
// or handler, then presses the mouse on the main window. MainForm->Label1 is the shared state: "1"
// while a capture is armed, "0" when idle. The desktop's call log shows the order of the steps,
// and its captured and minimized members show where a failure or a cancel left things.
class CaptureTest : public QObject {
    Q_OBJECT
    FormsFixture forms;

    void press() { QTest::mousePress(MainForm, Qt::LeftButton); }

private slots:
    void init() { forms.start(); }
    void cleanup() { forms.stop(); }

    void armingRaisesTheFlagMinimisesAndGrabs()
    {
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
        QCOMPARE(forms.desktop->calls, (QStringList{"ShowApplicationMinimized", "SetCapture"}));
    }

    void armingTwiceIsArmingOnce()
    {
        // The second trigger must neither stack another capture nor call the first one off: a
        // single press afterwards makes one window and brings the flag down to 0.
        MainForm->caption1->trigger();
        MainForm->caption1->trigger();
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
        forms.desktop->windowAtCursor = 7;
        forms.desktop->windowRect = QRect(10, 20, 64, 48);
        press();
        QCOMPARE(MainForm->MDIChildCount(), 1);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
    }

    void anyButtonCompletesTheGrabInOrder_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void anyButtonCompletesTheGrabInOrder()
    {
        QFETCH(Qt::MouseButton, button);
        forms.desktop->windowAtCursor = 7;
        forms.desktop->windowRect = QRect(10, 20, 64, 48);
        MainForm->FileNew1Execute(nullptr);
        // Arming has already logged ShowApplicationMinimized and SetCapture; clearing the log
        // leaves just what the press causes.
        forms.desktop->calls.clear();
        QTest::mousePress(MainForm, button);
        // The window is picked and read while q_snap is still minimised and holds the pointer.
        // Restoring it sooner would bring q_snap back onto the screen before the picture was
        // taken.
        QCOMPARE(forms.desktop->calls,
                 (QStringList{"PickedWindow", "GrabWindow", "ReleaseCapture", "ShowApplicationDefault"}));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        // On a capture window Label1 means something else than on the main window: "1" here marks
        // a picture not yet saved.
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(child->Image1->Picture().Width(), 64);
        QCOMPARE(child->Image1->Picture().Height(), 48);
        // The staging picture keeps the grab, and the window shares it.
        QCOMPARE(MainForm->Image1->Picture().graphic(), child->Image1->Picture().graphic());
    }

    void pressWhileIdleOnlyLowersTheFlag()
    {
        // With the flag at 0 a press must not reach the desktop at all, so the log stays empty as
        // well as the window count.
        press();
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        QCOMPARE(MainForm->MDIChildCount(), 0);
        QVERIFY(forms.desktop->calls.isEmpty());
    }

    void noWindowOrAVanishedOneGivesAnEmptyPicture_data()
    {
        QTest::addColumn<WindowHandle>("window");
        QTest::addColumn<bool>("rectKnown");
        // A rectangle is known here although there is no window, so a grab that looked at the
        // rectangle alone would wrongly go ahead.
        QTest::newRow("no window at the cursor") << WindowHandle(0) << true;
        QTest::newRow("window gone during the pause") << WindowHandle(9) << false;
    }
    void noWindowOrAVanishedOneGivesAnEmptyPicture()
    {
        QFETCH(WindowHandle, window);
        QFETCH(bool, rectKnown);
        forms.desktop->windowAtCursor = window;
        if (rectKnown)
            forms.desktop->windowRect = QRect(0, 0, 10, 10);
        MainForm->FileNew1Execute(nullptr);
        press();
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        // The picture holds a graphic of width 0, which is not the same as holding none. The image
        // control then keeps its design size of 282 by 180 instead of shrinking to nothing.
        QVERIFY(child->Image1->Picture().HasGraphic());
        QCOMPARE(child->Image1->Picture().Width(), 0);
        QCOMPARE(child->Image1->size(), QSize(282, 180));
        // Handle 0 is turned away before any grab; handle 9 is tried, and the missing rectangle is
        // found out during the call.
        QCOMPARE(forms.desktop->calls.contains("GrabWindow"), window != 0);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        QVERIFY(!forms.desktop->minimized);
    }

    void aFailedGrabStaysArmedAndTheNextPressGrabsAgain()
    {
        forms.desktop->windowAtCursor = 7;
        forms.desktop->windowRect = QRect(0, 0, 100000, 100000);
        // The return type has to be written out, since a body that only throws would otherwise be
        // deduced as void.
        forms.desktop->readScreen = [](QRect) -> codec::Bitmap { throw EOutOfResources(); };
        MainForm->FileNew1Execute(nullptr);

        MessageBoxSeen seen;
        // The box is modal and runs inside press(), so its answer has to be arranged before the
        // press.
        answerMessageBox(&seen);
        press();
        QCOMPARE(seen.text, QString::fromUtf8(EOutOfResources().what()) + u'.');
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
        // After the box is answered the capture is back as it was before the press: pointer held,
        // q_snap minimised, flag at 1 and no window made.
        QVERIFY(forms.desktop->captured);
        QVERIFY(forms.desktop->minimized);
        QCOMPARE(MainForm->MDIChildCount(), 0);

        forms.desktop->windowRect = QRect(0, 0, 30, 20);
        forms.desktop->readScreen = nullptr;
        // The capture is not armed again by hand; this press works because the failed one left the
        // flag at 1.
        press();
        QCOMPARE(MainForm->MDIChildCount(), 1);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        QVERIFY(!forms.desktop->captured);
        QVERIFY(!forms.desktop->minimized);
    }

    // The box stands over q_snap, back on the screen with the capture let go, so that its
    // button can be pressed; the capture is armed again once it is.
    void aFailedGrabIsReportedOverTheMainWindow()
    {
        forms.desktop->windowAtCursor = 7;
        forms.desktop->windowRect = QRect(0, 0, 30, 20);
        forms.desktop->readScreen = [](QRect) -> codec::Bitmap { throw EOutOfResources(); };
        MainForm->FileNew1Execute(nullptr);
        forms.desktop->calls.clear();
        QWidget *parent = nullptr;
        // Both start at the value that fails the checks below, as does the null parent, so a box
        // that never comes up cannot pass unnoticed.
        bool minimizedDuringBox = true, capturedDuringBox = true;
        whenModal([&](QWidget *box) {
            parent = box->parentWidget();
            minimizedDuringBox = forms.desktop->minimized;
            capturedDuringBox = forms.desktop->captured;
            box->close();
        });
        press();
        QCOMPARE(parent, MainForm);
        QVERIFY(!minimizedDuringBox);
        QVERIFY(!capturedDuringBox);
        // The first four calls are those of a successful grab; the last two arm the capture anew
        // after the box has closed.
        QCOMPARE(forms.desktop->calls, (QStringList{"PickedWindow", "GrabWindow", "ReleaseCapture", "ShowApplicationDefault",
                                                    "ShowApplicationMinimized", "SetCapture"}));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
    }

    // Escape while armed calls the capture off: no picture, no message, q_snap back.
    // Escape while idle changes nothing.
    void escapeCallsTheCaptureOff()
    {
        QTest::keyClick(MainForm, Qt::Key_Escape);
        QVERIFY(forms.desktop->calls.isEmpty());
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));

        MainForm->FileNew1Execute(nullptr);
        forms.desktop->calls.clear();
        QTest::keyClick(MainForm, Qt::Key_Escape);
        // The log has no PickedWindow or GrabWindow: calling off undoes the arming without looking
        // at the screen.
        QCOMPARE(forms.desktop->calls, (QStringList{"ReleaseCapture", "ShowApplicationDefault"}));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        QCOMPARE(MainForm->MDIChildCount(), 0);
        // Other keys do not.
        MainForm->FileNew1Execute(nullptr);
        QTest::keyClick(MainForm, Qt::Key_A);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
    }

    void aRefusedPointerGrabIsReported()
    {
        // Refuses the pointer the way a platform may: it puts the application back on the screen
        // first, then throws out of the arming step.
        struct RefusingDesktop : ScriptedDesktop {
            void SetCapture(QWidget *) override
            {
                ShowApplicationDefault();
                throw Exception("refused");
            }
        };
        // From here on the program uses the new desktop while forms.desktop still holds the
        // pointer start() stored, so the rest of the test does not read it.
        setDesktop(std::make_unique<RefusingDesktop>());
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QCOMPARE(seen.text, QStringLiteral("refused."));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
    }

    void autoSaveOpensTheDialogBeforeTheFlagFalls()
    {
        forms.desktop->windowAtCursor = 7;
        forms.desktop->windowRect = QRect(0, 0, 30, 20);
        // Turns the automatic save on, so that the press below goes on to open a save dialog by
        // itself.
        MainForm->AutoSave(nullptr);
        MainForm->FileNew1Execute(nullptr);
        QString flagDuringDialog;
        bool restoredBeforeDialog = false;
        whenModal([&](QWidget *dialog) {
            flagDuringDialog = MainForm->Label1->text();
            restoredBeforeDialog = !forms.desktop->minimized;
            dialog->close();
        });
        press();
        // The flag falls after the dialog has closed, while the main window is restored before it
        // opens. An empty string here would mean no dialog came.
        QCOMPARE(flagDuringDialog, QStringLiteral("1"));
        QVERIFY(restoredBeforeDialog);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        // The dialog was closed without saving, so the new window still counts as unsaved.
        QCOMPARE(MainForm->ActiveMDIChild()->Label1->text(), QStringLiteral("1"));
    }
};

QSNAP_TEST_MAIN(CaptureTest)
#include "tst_capture.moc"
