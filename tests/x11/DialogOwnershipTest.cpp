// Where q_snap's dialogs and message boxes stand on a real X session with a window
// manager, and where the keys go after them: while the stay-on-top numbered-save
// window is shown, every dialog is the main window's, stands above every window of
// q_snap, and hands the keyboard back to the main window when it closes; message
// boxes stand in the middle of the screen.
#include "ForeignClient.h"
#include "QSnapDriver.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap::test;

namespace {

QString text(const std::optional<QByteArray> &output)
{
    return output ? QString::fromUtf8(*output) : QString();
}

void key(const QString &keys)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// The window ids an xprop property lists ("... # 0x200004, 0x400007").
QList<unsigned long> windowList(const QStringList &xpropArguments)
{
    QList<unsigned long> windows;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    const QString shown = text(runTool(QStringLiteral("xprop"), xpropArguments));
    const qsizetype values = shown.indexOf(u'#');
    if (values < 0)
        return windows;
    for (auto match = id.globalMatch(shown.mid(values)); match.hasNext();)
        windows << match.next().captured().toULong(nullptr, 16);
    return windows;
}

unsigned long activeWindow()
{
    return windowList({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}).value(0);
}

// Bottom to top, as the window manager stacks its clients.
QList<unsigned long> stacking()
{
    return windowList({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
}

unsigned long transientFor(unsigned long window)
{
    return windowList({QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")}).value(0);
}

// A shown window titled exactly `title`, other than those in `besides`.
std::optional<unsigned long> waitForWindow(const QString &title, const QList<unsigned long> &besides = {})
{
    std::optional<unsigned long> found;
    static_cast<void>(QTest::qWaitFor([&] {
        const QStringList windows =
            text(runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--name"), QLatin1Char('^') + title + u'$'}))
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &window : windows)
            if (!besides.contains(window.toULong()))
                found = window.toULong();
        return found.has_value();
    }, 60000));
    return found;
}

bool waitUntilGone(unsigned long window)
{
    return QTest::qWaitFor([window] { return !stacking().contains(window); }, 60000);
}

} // namespace

class DialogOwnershipTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ForeignClient> client;
    std::unique_ptr<QSnapDriver> qsnap;
    unsigned long numberSave = 0;

    // Shows the numbered-save window from the toolbar: it comes to the front, active.
    void showNumberSave()
    {
        qsnap->click(QSnapDriver::ToolButton::NumberedSave);
        const std::optional<unsigned long> window = waitForWindow(QStringLiteral("連番保存"));
        QVERIFY(window);
        numberSave = *window;
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), numberSave, 60000);
    }

    // The dialog belongs to the main window and stands above each window of q_snap.
    void checkOwnedAndOnTop(unsigned long dialog)
    {
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), dialog, 60000);
        QCOMPARE(transientFor(dialog), qsnap->mainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(stacking().indexOf(dialog) > stacking().indexOf(numberSave), 10000);
        QVERIFY(stacking().indexOf(dialog) > stacking().indexOf(qsnap->mainWindow()));
    }

    // The box's frame, the window manager's included, in the middle of the screen.
    void checkCentredOnScreen(unsigned long box)
    {
        const std::optional<QRect> outer = xwininfoOuterRect(client->topLevelOf(xcb_window_t(box)));
        QVERIFY(outer);
        const QPoint offCentre = outer->center() - client->screenRect().center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
                 qPrintable(QStringLiteral("the box's frame is at %1,%2 %3x%4")
                                .arg(outer->x()).arg(outer->y()).arg(outer->width()).arg(outer->height())));
    }

    // After the dialog has gone, the main window takes the keys.
    void checkKeysBackInMainWindow(unsigned long dialog)
    {
        QVERIFY(waitUntilGone(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), qsnap->mainWindow(), 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QSNAP_BINARY"), "QSNAP_BINARY names the q_snap binary");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("picture.bmp")), "BMP"));
        client = std::make_unique<ForeignClient>();
        QVERIFY(client->windowManagerRunning());
        qsnap = std::make_unique<QSnapDriver>();
        QVERIFY(qsnap->running());
    }

    void cleanupTestCase()
    {
        qsnap.reset();
    }

    // The open dialog, by its key from the numbered-save window: above that window,
    // and the keys go back to the main window, not to the numbered-save window's boxes.
    void openDialogAboveNumberSave()
    {
        showNumberSave();
        key(QStringLiteral("ctrl+l"));
        const std::optional<unsigned long> dialog = waitForWindow(QStringLiteral("開く"));
        QVERIFY(dialog);
        checkOwnedAndOnTop(*dialog);
        key(QStringLiteral("Escape"));
        checkKeysBackInMainWindow(*dialog);
    }

    // A picture opened makes a capture window; its save dialog, from the toolbar while
    // the numbered-save window has the keys, is the main window's too, and afterwards
    // Ctrl+F4 reaches the capture window, whose close question is a message box.
    void saveDialogThenCloseQuestion()
    {
        key(QStringLiteral("ctrl+l"));
        std::optional<unsigned long> dialog = waitForWindow(QStringLiteral("開く"));
        QVERIFY(dialog);
        QVERIFY(qsnap->confirmFileName(*dialog, dir.filePath(QStringLiteral("picture.bmp"))));
        QVERIFY(waitUntilGone(*dialog));

        showNumberSave();
        qsnap->click(QSnapDriver::ToolButton::Save);
        dialog = waitForWindow(QStringLiteral("名前を付けて保存"));
        QVERIFY(dialog);
        checkOwnedAndOnTop(*dialog);
        key(QStringLiteral("Escape"));
        checkKeysBackInMainWindow(*dialog);

        key(QStringLiteral("ctrl+F4"));
        const std::optional<unsigned long> question = waitForWindow(QStringLiteral("確認"));
        QVERIFY2(question, "Ctrl+F4 did not reach the capture window");
        checkOwnedAndOnTop(*question);
        checkCentredOnScreen(*question);
        // Cancel: the window closes unsaved.
        key(QStringLiteral("Escape"));
        checkKeysBackInMainWindow(*question);
    }

    // The program's message boxes, each raised while the numbered-save window has the
    // keys: the plain one ("画像がありません", no capture window is left), the one for a
    // file that is no picture, and the default error report (a file that is not there).
    void messageBoxesInTheMiddleAboveEverything_data()
    {
        QTest::addColumn<QString>("opened"); // empty: the save button instead
        QTest::newRow("画像がありません") << QString();
        QTest::newRow("ファイルが不正です。") << QStringLiteral("garbage.bmp");
        QTest::newRow("default error report") << QStringLiteral("missing/none.bmp");
    }

    void messageBoxesInTheMiddleAboveEverything()
    {
        QFETCH(QString, opened);
        QFile garbage(dir.filePath(QStringLiteral("garbage.bmp")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("no picture");
        garbage.close();

        showNumberSave();
        if (opened.isEmpty()) {
            qsnap->click(QSnapDriver::ToolButton::Save);
        } else {
            key(QStringLiteral("ctrl+l"));
            const std::optional<unsigned long> dialog = waitForWindow(QStringLiteral("開く"));
            QVERIFY(dialog);
            QVERIFY(qsnap->confirmFileName(*dialog, dir.filePath(opened)));
            QVERIFY(waitUntilGone(*dialog));
        }
        const std::optional<unsigned long> box = waitForWindow(QStringLiteral("q_snap"), {qsnap->mainWindow()});
        QVERIFY(box);
        checkOwnedAndOnTop(*box);
        checkCentredOnScreen(*box);
        key(QStringLiteral("Return"));
        checkKeysBackInMainWindow(*box);
    }
};

QTEST_GUILESS_MAIN(DialogOwnershipTest)
#include "DialogOwnershipTest.moc"
