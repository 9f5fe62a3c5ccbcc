// q_snap's windows under a real window manager (openbox on Xvfb), worked with xdotool
// as a user would: Ctrl+F4 and the close box of a capture window, the scroll bars of
// the MDI area, which capture window is active after a close, and what openbox is
// told about the About box and the message boxes.
#include "ForeignClient.h"
#include "ModalDriver.h"
#include "ScriptedDesktop.h"
#include "TestApplication.h"
#include "app/AboutBox.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "forms/Application.h"
#include "forms/Dialogs.h"
#include "output/NumberSave.h"

#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionTitleBar>
#include <QTest>

#include <stdexcept>

using namespace qsnap;
using namespace qsnap::test;

namespace {

QString at(QPoint point)
{
    return QString::number(point.x()) + u' ' + QString::number(point.y());
}

void xdotool(const QString &command)
{
    QVERIFY2(runTool(QStringLiteral("xdotool"), command.split(u' ')), qPrintable(command));
}

void clickAt(QPoint point)
{
    xdotool(QStringLiteral("mousemove %1 click 1").arg(at(point)));
    // A user's pause between two clicks, long enough not to make a double click.
    QTest::qWait(600);
}

// The middle of a part of a capture window's title bar on the screen, laid out by the
// window's style as the window lays out its own title bar.
QPoint titleBarPart(TMDIChild *child, QStyle::SubControl part)
{
    QStyleOptionTitleBar option;
    option.initFrom(child);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = child->windowFlags();
    option.titleBarState = child->windowState();
    const int border = child->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, child);
    option.rect = QRect(border, border, child->width() - 2 * border,
                        child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, child));
    const QRect rect = child->style()->subControlRect(QStyle::CC_TitleBar, &option, part, child);
    return child->mapToGlobal(rect.center());
}

// A property of a window as xprop prints it: the values after "=", or after "#" for
// a window id.
QStringList xprop(WId window, const QString &name)
{
    const QString line = QString::fromUtf8(
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).value_or(""));
    const qsizetype start = line.contains(u'#') ? line.indexOf(u'#') : line.indexOf(u'=');
    if (start < 0)
        return {};
    return line.mid(start + 1).trimmed().split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// Once openbox manages the window, it has put its frame extents on it.
bool managed(QWidget *window)
{
    const auto framed = [window] { return xprop(window->winId(), QStringLiteral("_NET_FRAME_EXTENTS")).size() == 4; };
    return QTest::qWaitFor(framed, 5000);
}

void activate(QWidget *window)
{
    xdotool(QStringLiteral("windowactivate --sync %1").arg(window->winId()));
    QVERIFY(QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000));
}

const QString CloseQuestionCaption = QStringLiteral("確認");

} // namespace

class WindowMannersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ForeignClient> x;

    TMDIChild *newChild(const QString &caption, QSize picture = QSize(120, 90))
    {
        MainForm->Image1->Picture().Assign(solidBitmap(picture.width(), picture.height(), 0x336699));
        MainForm->CreateChildWindow(caption);
        return MainForm->ActiveMDIChild();
    }

private slots:
    void initTestCase()
    {
        x = std::make_unique<ForeignClient>();
        QVERIFY2(x->windowManagerRunning(), "these tests need openbox on the display");
    }
    void init()
    {
        CreateForms();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        activate(MainForm);
    }
    void cleanup()
    {
        forgetPendingModalActions();
        DestroyForms();
    }

    // The focus may come to a capture window in many ways; Ctrl+F4 then closes it with
    // the close question, answered here with キャンセル (close without saving).
    void ctrlF4ClosesTheActiveWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("just made") << "made";
        QTest::newRow("after a click on its title bar") << "title";
        QTest::newRow("after a press on its picture") << "picture";
        QTest::newRow("after the main window was active again") << "reactivated";
        QTest::newRow("after a click on the empty workspace") << "workspace";
    }
    void ctrlF4ClosesTheActiveWindow()
    {
        QFETCH(QString, how);
        TMDIChild *older = newChild(QStringLiteral("older"));
        older->move(0, 0);
        TMDIChild *newer = newChild(QStringLiteral("newer"));
        newer->move(300, 200);
        QPointer<TMDIChild> target = newer;
        if (how == u"title") {
            target = older;
            clickAt(titleBarPart(older, QStyle::SC_TitleBarLabel));
        } else if (how == u"picture") {
            target = older;
            clickAt(older->Image1->mapToGlobal(older->Image1->rect().center()));
        } else if (how == u"reactivated") {
            NumberSave->Show();
            activate(NumberSave);
            activate(MainForm);
        } else if (how == u"workspace") {
            QWidget *viewport = MainForm->MDIClient->viewport();
            clickAt(viewport->mapToGlobal(viewport->rect().bottomRight() - QPoint(20, 20)));
        }
        QTRY_COMPARE(MainForm->ActiveMDIChild(), target.data());
        QVERIFY(MainForm->isActiveWindow());

        MessageBoxSeen seen;
        answerMessageBox(&seen, QStringLiteral("キャンセル"));
        xdotool(QStringLiteral("key ctrl+F4"));
        QTRY_VERIFY_WITH_TIMEOUT(target.isNull(), 5000);
        QCOMPARE(seen.caption, CloseQuestionCaption);
        QCOMPARE(MainForm->MDIChildCount(), 1);
    }

    // A click on the close box closes the window at once, also right after a click on
    // the title bar.
    void closeBoxTakesTheFirstClick_data()
    {
        QTest::addColumn<bool>("titleFirst");
        QTest::newRow("straight away") << false;
        QTest::newRow("right after a click on the title bar") << true;
    }
    void closeBoxTakesTheFirstClick()
    {
        QFETCH(bool, titleFirst);
        QPointer<TMDIChild> child = newChild(QStringLiteral("無題"));
        child->move(40, 40);
        QTest::qWait(300);
        if (titleFirst)
            clickAt(titleBarPart(child, QStyle::SC_TitleBarLabel));
        MessageBoxSeen seen;
        answerMessageBox(&seen, QStringLiteral("キャンセル"));
        clickAt(titleBarPart(child, QStyle::SC_TitleBarCloseButton));
        QTRY_VERIFY_WITH_TIMEOUT(child.isNull(), 5000);
        QCOMPARE(seen.caption, CloseQuestionCaption);
    }

    // A capture window dragged partly out of the MDI area can be scrolled back into view.
    void workspaceScrollsToWindowsOutside_data()
    {
        QTest::addColumn<bool>("towardsEnd"); // dragged past the bottom-right corner, else the top-left
        QTest::newRow("past the bottom-right corner") << true;
        QTest::newRow("past the top-left corner") << false;
    }
    void workspaceScrollsToWindowsOutside()
    {
        QFETCH(bool, towardsEnd);
        QMdiArea *area = MainForm->MDIClient;
        TMDIChild *child = newChild(QStringLiteral("無題"), QSize(200, 150));
        child->move(100, 100);
        QTest::qWait(300);
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        QVERIFY(!area->verticalScrollBar()->isVisible());

        const QPoint grip = titleBarPart(child, QStyle::SC_TitleBarLabel);
        const QRect viewport(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        const QPoint drop = towardsEnd ? viewport.bottomRight() - QPoint(30, 10) : viewport.topLeft() - QPoint(60, 40);
        const QPoint middle = (grip + drop) / 2;
        xdotool(QStringLiteral("mousemove %1 mousedown 1 sleep 0.2 mousemove %2 sleep 0.2 mousemove %3 sleep 0.2 "
                               "mouseup 1")
                    .arg(at(grip), at(middle), at(drop)));
        QTRY_VERIFY(!area->viewport()->rect().contains(child->geometry()));
        QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
        QVERIFY(area->verticalScrollBar()->isVisible());

        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            bar->setValue(towardsEnd ? bar->maximum() : bar->minimum());
        QTRY_VERIFY2(area->viewport()->rect().contains(child->geometry()),
                     qPrintable(QStringLiteral("the window is at %1,%2").arg(child->x()).arg(child->y())));
    }

    // Closing the active capture window activates the one below it, not the oldest.
    void closeActivatesTheWindowBelow_data()
    {
        QTest::addColumn<QList<int>>("broughtUp"); // of three windows made in order 0, 1, 2
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("expected");
        QTest::newRow("the newest") << QList<int>{} << 2 << 1;
        QTest::newRow("the oldest, brought up") << QList<int>{0} << 0 << 2;
        QTest::newRow("the middle one, brought up after the oldest") << QList<int>{0, 1} << 1 << 0;
    }
    void closeActivatesTheWindowBelow()
    {
        QFETCH(QList<int>, broughtUp);
        QFETCH(int, closed);
        QFETCH(int, expected);
        QList<TMDIChild *> windows;
        for (int i = 0; i < 3; ++i) {
            windows << newChild(QString::number(i));
            // Saved: closing asks nothing.
            windows.back()->Label1->setText(QStringLiteral("2"));
        }
        for (int i : broughtUp)
            MainForm->MDIClient->setActiveSubWindow(windows[i]);
        QCOMPARE(MainForm->ActiveMDIChild(), windows[closed]);

        QPointer<TMDIChild> gone = windows[closed];
        xdotool(QStringLiteral("key ctrl+F4"));
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(MainForm->ActiveMDIChild(), windows[expected]);
    }

    // The About box and every message box are dialogs for the window manager: a fixed
    // frame with neither minimise nor maximise, at least as wide as the caption.
    void boxesAreDialogs_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("About box") << "about";
        QTest::newRow("plain message box") << "message";
        QTest::newRow("close question") << "question";
        QTest::newRow("default error report") << "error";
    }
    void boxesAreDialogs()
    {
        QFETCH(QString, box);
        WId shown = 0;
        QString caption;
        QStringList types, transientFor, motif, allowed, extents;
        whenModal([&](QWidget *modal) {
            shown = modal->winId();
            caption = modal->windowTitle();
            if (managed(modal)) {
                types = xprop(shown, QStringLiteral("_NET_WM_WINDOW_TYPE"));
                transientFor = xprop(shown, QStringLiteral("WM_TRANSIENT_FOR"));
                motif = xprop(shown, QStringLiteral("_MOTIF_WM_HINTS"));
                allowed = xprop(shown, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
                extents = xprop(shown, QStringLiteral("_NET_FRAME_EXTENTS"));
            }
            if (auto *messageBox = qobject_cast<QMessageBox *>(modal))
                messageBox->buttons().constFirst()->click();
            else
                AboutBox->OKButton->click();
        });
        if (box == u"about")
            MainForm->HelpAbout1Execute(MainForm->N2);
        else if (box == u"message")
            ShowMessage(QStringLiteral("画像がありません"));
        else if (box == u"question")
            MessageDlg(QStringLiteral("この画像は保存されていません。"), mtConfirmation);
        else
            Application->HandleException(std::make_exception_ptr(std::runtime_error("failure")));
        QVERIFY(shown != 0);
        QVERIFY2(extents.size() == 4, "openbox did not manage the box");

        QCOMPARE(types.value(0), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
        QCOMPARE(transientFor.value(0).toULong(nullptr, 16), MainForm->winId());
        // _MOTIF_WM_HINTS: flags, functions, decorations. Functions: 1 all, 8 minimise,
        // 16 maximise; decorations: 1 all, 32 minimise, 64 maximise.
        QCOMPARE(motif.size(), 5);
        const auto hint = [&](int i) { return motif[i].toUInt(nullptr, 16); };
        QVERIFY2((hint(0) & 1) && !(hint(1) & (1 | 8 | 16)), qPrintable(motif.join(u',')));
        QVERIFY2((hint(0) & 2) && !(hint(2) & (1 | 32 | 64)), qPrintable(motif.join(u',')));
        // openbox's verdict on a fixed dialog. It never takes the minimise button from a
        // dialog, whatever the hints say.
        QVERIFY2(!allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")), qPrintable(allowed.join(u',')));
        QVERIFY(!allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")));
        QVERIFY(!allowed.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")));
    }

    // Boxes as narrow as their text leave openbox too little room for the caption: it
    // showed "q... p" on the 139 pixels of this box, and shows "q_snap" whole from 160.
    void messageBoxLeavesRoomForItsCaption()
    {
        int width = 0;
        whenModal([&](QWidget *modal) {
            if (managed(modal))
                width = xwininfoOuterRect(x->topLevelOf(xcb_window_t(modal->winId()))).value_or(QRect()).width();
            static_cast<QMessageBox *>(modal)->buttons().constFirst()->click();
        });
        ShowMessage(QStringLiteral("画像がありません"));
        QVERIFY2(width >= 160, qPrintable(QString::number(width)));
    }

    // Centred on the screen by the outer size, the frame openbox draws included.
    void aboutBoxCentredByItsFrame()
    {
        QRect frame;
        whenModal([&](QWidget *modal) {
            if (managed(modal))
                frame = xwininfoOuterRect(x->topLevelOf(xcb_window_t(modal->winId()))).value_or(QRect());
            AboutBox->OKButton->click();
        });
        MainForm->HelpAbout1Execute(MainForm->N2);
        const QRect screen = x->screenRect();
        QVERIFY(frame.height() > AboutBox->height()); // the title bar is part of it
        QCOMPARE(frame.topLeft(), QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));
    }
};

QSNAP_TEST_MAIN(WindowMannersTest)
#include "WindowMannersTest.moc"
