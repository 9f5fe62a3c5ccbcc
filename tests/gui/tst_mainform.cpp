// The main window: start-up state, toolbar, menus, switches, exit, the default
// error report and how commands reach the handlers.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "TestApplication.h"

#include "codec/Exceptions.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

using namespace qsnap;
using namespace qsnap::test;

// Checks the main window as a user meets it: what stands there at start-up, the layout of toolbar
// and menus, the two switches, exit, error reports and shortcuts. The fixture makes the forms
// through CreateForms before each test, except that the start-up test takes them down and makes
// them again the program's own way. Layout and wording are compared with tables, one row per
// control. Tests that bring up a modal box or dialog register its handler first, since the call
// that opens it returns after it has closed.
class MainFormTest : public QObject {
    Q_OBJECT
    FormsFixture forms;

private slots:
    void init() { forms.start(); }
    void cleanup() { forms.stop(); }

    void startsIdleWithNothingOpen()
    {
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("q_snap"));
        QCOMPARE(MainForm->MDIChildCount(), 0);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        // No graphic at all, unlike the graphic of zero width that a capture of nothing leaves
        // behind.
        QVERIFY(!MainForm->Image1->Picture().HasGraphic());
        // 1 and 4 are the glyphs of the two switches when off, so auto-save and auto-close both
        // start off.
        QCOMPARE(MainForm->ToolButton2->ImageIndex(), 1);
        QCOMPARE(MainForm->ToolButton4->ImageIndex(), 4);
        QVERIFY(MainForm->StatusBar->currentMessage().isEmpty());
        QVERIFY(!AboutBox->isVisible());
        QVERIFY(!NumberSave->isVisible());
        QCOMPARE(NumberSave->windowTitle(), QStringLiteral("連番保存"));
        QCOMPARE(AboutBox->windowTitle(), QStringLiteral("バージョン情報"));
        QVERIFY(!MainForm->Image1->isVisible());
        QVERIFY(!MainForm->Label1->isVisible());
    }

    // The program's own start-up: the main window first, the forms that start hidden
    // once it has been painted, the same as CreateForms makes them.
    void startUpMakesHiddenFormsAfterFirstPaint()
    {
        // init() has already made the forms through CreateForms; they have to go before the other
        // start-up path can be tried. cleanup() then takes down the new set.
        forms.stop();
        CreateAndShowForms();
        // Both pointers stay null until the event loop has run, so code called during start-up
        // must not count on these forms.
        QVERIFY(!AboutBox);
        QVERIFY(!NumberSave);
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        // The hidden forms come some time after the first paint, not with it, hence the wait
        // instead of a plain check.
        QTRY_VERIFY(AboutBox && NumberSave);
        QCOMPARE(AboutBox->parent(), MainForm);
        QCOMPARE(NumberSave->parent(), MainForm);
        QVERIFY(!AboutBox->isVisible());
        QVERIFY(!NumberSave->isVisible());
        QCOMPARE(NumberSave->windowTitle(), QStringLiteral("連番保存"));
    }

    void toolbarButtons_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("glyph");
        // Each left edge is the one before plus its width: 5 + 39 = 44, 44 + 8 = 52, and so on to
        // 184 + 39 = 223. Changing one width moves the controls after it.
        QTest::newRow("capture") << "ToolButton1" << 5 << 39 << "画像取込" << 6;
        // The empty hint and the -1 are fillers, read only if the widget turns out to be a
        // TToolButton.
        QTest::newRow("gap 1") << "ToolButton7" << 44 << 8 << "" << -1;
        QTest::newRow("save") << "ToolButton3" << 52 << 39 << "保存" << 3;
        QTest::newRow("gap 2") << "ToolButton8" << 91 << 8 << "" << -1;
        QTest::newRow("numbered save") << "ToolButton6" << 99 << 39 << "連番保存" << 7;
        QTest::newRow("gap 3") << "ToolButton5" << 138 << 46 << "" << -1;
        QTest::newRow("auto-save") << "ToolButton2" << 184 << 39 << "自動保存" << 1;
        QTest::newRow("auto-close") << "ToolButton4" << 223 << 39 << "保存後自動クローズ" << 4;
    }
    void toolbarButtons()
    {
        QFETCH(QString, member);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(QString, hint);
        QFETCH(int, glyph);
        auto *widget = MainForm->ToolBar1->findChild<QWidget *>(member);
        QVERIFY(widget);
        QCOMPARE(widget->x(), left);
        QCOMPARE(widget->width(), width);
        QCOMPARE(widget->height(), 38);
        if (auto *button = qobject_cast<TToolButton *>(widget)) {
            QCOMPARE(button->Hint(), hint);
            QCOMPARE(button->statusTip(), hint);
            QCOMPARE(button->ImageIndex(), glyph);
            QCOMPARE(button->iconSize(), QSize(32, 32));
            QVERIFY(!button->icon().isNull());
            // The switches are not checkable either; whether they are on is shown by the glyph
            // alone.
            QVERIFY(!button->isCheckable());
        }
        QCOMPARE(MainForm->ToolBar1->height(), 49);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::newRow("capture") << "caption1" << "画面取込";
        // The part after the tab is what the menu shows in its shortcut column, and it belongs to
        // the text that is compared.
        QTest::newRow("open") << "Open2" << "開く\tCtrl+L";
        // The member names do not follow the captions: open1 is the save entry and Open2 the open
        // entry.
        QTest::newRow("save") << "open1" << "保存\tCtrl+S";
        QTest::newRow("exit") << "exit1" << "終了";
        QTest::newRow("copy") << "Copy1" << "コピー\tCtrl+C";
        QTest::newRow("home page") << "HP1" << "HomePageへ";
        QTest::newRow("version") << "N2" << "バージョン";
    }
    void menus()
    {
        QFETCH(QString, member);
        QFETCH(QString, text);
        auto *action = MainForm->findChild<QAction *>(member);
        QVERIFY(action);
        QCOMPARE(action->text(), text);
        QVERIFY(action->isEnabled());
        QVERIFY(!action->isCheckable());
    }

    void menuBarOrder()
    {
        QStringList titles;
        for (QAction *top : MainForm->MainMenu1->actions())
            titles << top->text();
        QCOMPARE(titles, (QStringList{"FILE", "編集", "?"}));
        QVERIFY(MainForm->N1->isSeparator());
        QVERIFY(MainForm->N3->isSeparator());
        // Positions count from 0, so the separator is the fourth entry of the menu.
        QCOMPARE(MainForm->FILE1->actions().indexOf(MainForm->N1), 3);
    }

    void switchesToggleTheirGlyphs_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("off");
        QTest::addColumn<int>("on");
        QTest::newRow("auto-save") << "ToolButton2" << 1 << 2;
        QTest::newRow("auto-close") << "ToolButton4" << 4 << 5;
    }
    void switchesToggleTheirGlyphs()
    {
        QFETCH(QString, member);
        QFETCH(int, off);
        QFETCH(int, on);
        auto *button = MainForm->findChild<TToolButton *>(member);
        // Kept from before the click, because the index could change while the button went on
        // showing the old picture; the cache keys tell the two icons apart.
        const QIcon offIcon = button->icon();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->ImageIndex(), on);
        // The button springs back after the click and does not stay pressed while the switch is
        // on.
        QVERIFY(!button->isDown());
        QVERIFY(button->icon().cacheKey() != offIcon.cacheKey());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->ImageIndex(), off);
    }

    void statusLineShowsTheHintUnderThePointer()
    {
        QTest::mouseMove(MainForm->ToolButton2);
        QTRY_COMPARE(MainForm->StatusBar->currentMessage(), QStringLiteral("自動保存"));
        // The offscreen platform tracks no pointer leaving a widget: say it ourselves.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(MainForm->ToolButton2, &leave);
        QVERIFY(MainForm->StatusBar->currentMessage().isEmpty());
    }

    void exitEndsAtOnceWithUnsavedWindows()
    {
        TMDIChild *child = forms.childWithPicture(50, 40);
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        bool asked = false;
        whenModal([&](QWidget *modal) { asked = true; modal->close(); }, 300);
        MainForm->exit1->trigger();
        QVERIFY(!MainForm->isVisible());
        // Waits longer than the 300 given to the handler, so a question that came up late would
        // still be seen.
        QTest::qWait(400);
        QVERIFY(!asked);
    }

    void numberedSaveButtonShowsOneWindow()
    {
        QTest::mouseClick(MainForm->ToolButton6, Qt::LeftButton);
        QVERIFY(NumberSave->isVisible());
        // The second click must neither hide the window nor make another one.
        QTest::mouseClick(MainForm->ToolButton6, Qt::LeftButton);
        QVERIFY(NumberSave->isVisible());
        int shown = 0;
        // Looks through the application's top-level windows and not at the NumberSave pointer,
        // which would not show a second copy. Each visible one adds 1.
        for (QWidget *window : QApplication::topLevelWidgets())
            shown += qobject_cast<TNumberSave *>(window) && window->isVisible();
        QCOMPARE(shown, 1);
    }

    void reportAppendsAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "abc" << "abc.";
        QTest::newRow("digit") << "abc 9" << "abc 9.";
        QTest::newRow("full stop") << "abc." << "abc.";
        QTest::newRow("empty") << "" << "";
        // No full stop is added when the last character sorts at or below the full stop itself:
        // the space, the closing parenthesis and the full stop do.
        QTest::newRow("closing parenthesis") << "(x)" << "(x)";
        QTest::newRow("space") << "abc " << "abc ";
        // The slash comes directly after the full stop in character order, which makes it the
        // lowest character that gets one added.
        QTest::newRow("slash sorts above") << "a/" << "a/.";
        QTest::newRow("japanese") << "ファイル /tmp/x を作成できません" << "ファイル /tmp/x を作成できません.";
        // The Japanese full stop sorts far above the ASCII one, so it is treated like a letter and
        // ends up followed by a second stop.
        QTest::newRow("japanese full stop") << "ファイルが不正です。" << "ファイルが不正です。.";
    }
    void reportAppendsAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // ReportText takes an exception pointer, so its wording can be checked without throwing or
        // opening a box.
        const auto failure = std::make_exception_ptr(Exception(message.toStdString()));
        QCOMPARE(TApplication::ReportText(failure), shown);
    }

    void reportIsAStopBoxCaptionedWithTheTitle()
    {
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        // guarded() catches what the handler throws and shows the box before it returns, so seen
        // is filled in by the next line.
        guarded([] { throw EWriteError(); });
        QCOMPARE(seen.caption, QStringLiteral("q_snap"));
        QCOMPARE(seen.text, QStringLiteral("ストリームへの書き込みエラー."));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QCOMPARE(seen.buttons, QStringList{"OK"});
    }

    void outOfMemoryIsReportedAsOutOfResources()
    {
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        // std::bad_alloc carries no message meant for the user; the report puts the text of
        // EOutOfResources in its place.
        guarded([] { throw std::bad_alloc(); });
        QCOMPARE(seen.text, QString::fromUtf8(EOutOfResources().what()) + u'.');
    }

    void shortcutActsFromTheNumberedSaveWindow()
    {
        NumberSave->Show();
        // Qt matches shortcuts against the active window, so the numbered save window has to be
        // the active one when the key arrives.
        QApplication::setActiveWindow(NumberSave);
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::keyClick(NumberSave, Qt::Key_S, Qt::ControlModifier);
        // Nothing has been captured, so the save command answers that there is no picture. That
        // message shows that the key pressed in the other window reached the command.
        QTRY_COMPARE(seen.text, QStringLiteral("画像がありません"));
        QCOMPARE(seen.caption, QStringLiteral("q_snap"));
        QVERIFY(!seen.hasIcon);
    }

    void textBoxesOfAModalDialogKeepTheirKeys()
    {
        QString copied;
        whenModal([&](QWidget *modal) {
            QLineEdit *box = fileNameBox(qobject_cast<QFileDialog *>(modal));
            box->setText(QStringLiteral("typed name"));
            box->selectAll();
            // Ctrl+C is also the shortcut of the main window's copy command; in the dialog it has
            // to copy the selected text instead.
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            // Read while the dialog is still open, before Escape ends it and the trigger() below
            // returns.
            copied = QGuiApplication::clipboard()->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        MainForm->Open2->trigger();
        QCOMPARE(copied, QStringLiteral("typed name"));
    }

    void shortcutDoesNothingWhileAModalBoxIsUp()
    {
        int boxes = 0;
        whenModal([&](QWidget *modal) {
            ++boxes;
            QTest::keyClick(modal, Qt::Key_S, Qt::ControlModifier);
            // Gives a wrongly accepted shortcut time to open its box before the check.
            QTest::qWait(100);
            // A second box would have come up over this one.
            if (QApplication::activeModalWidget() != modal)
                ++boxes;
            // Closes the first box so that FileSave1Execute can return; the handler runs inside
            // that call.
            qobject_cast<QMessageBox *>(modal)->accept();
        });
        MainForm->FileSave1Execute(nullptr);
        // Exactly 1 also shows that the first box did come up, without which the shortcut would
        // not have been tried.
        QCOMPARE(boxes, 1);
    }
};

QSNAP_TEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
