// Copying and numbered saving on a real X server: a grab copied with Ctrl+C as other
// programs read it, and capture windows dragged onto the numbered-save window.
#include "ForeignClient.h"
#include "PictureDialogDriver.h"
#include "PixelCompare.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "output/NumberSave.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace qsnap;
using namespace qsnap::test;
using Kind = ForeignClient::Kind;

namespace {

// Runs an X tool while our event loop keeps going, as it must when the tool asks
// q_snap for the clipboard or when its pointer moves drive a drag inside q_snap.
std::optional<QByteArray> runServing(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!finished.wait(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QString at(QPoint point)
{
    return QString::number(point.x()) + u' ' + QString::number(point.y());
}

// Presses the left button at `from` and lets it go at `to`, moving in steps.
void dragWithXdotool(QPoint from, QPoint to)
{
    const QPoint middle = (from + to) / 2;
    const QStringList command = QStringLiteral("mousemove %1 mousedown 1 sleep 0.3 mousemove %2 sleep 0.2 "
                                               "mousemove %3 sleep 0.3 mousemove %4 sleep 0.3 mouseup 1")
                                    .arg(at(from), at(middle), at(to), at(to + QPoint(1, 1)))
                                    .split(u' ');
    QVERIFY(runServing(QStringLiteral("xdotool"), command));
}

QPoint visibleCentre(QWidget *widget)
{
    return widget->mapToGlobal(widget->visibleRegion().boundingRect().center());
}

// The middle of the part of `widget` that the screen shows, in `point`, once the
// screen shows it there: the window manager may still be putting windows back after
// the grab, and the positions Qt knows catch up with it only then.
bool onScreenAt(QWidget *widget, QPoint &point)
{
    point = visibleCentre(widget);
    return QApplication::widgetAt(point) == widget;
}

// The clipboard's `type` converted by ImageMagick into rows of R, G, B bytes.
std::optional<QByteArray> clipboardPixels(const QString &type, const QString &file)
{
    const auto bytes = runServing(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-o"});
    if (!bytes)
        return std::nullopt;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size())
        return std::nullopt;
    out.close();
    return runTool(QStringLiteral("convert"), {file, "-depth", "8", "rgb:-"});
}

} // namespace

class X11OutputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ForeignClient> foreign;
    std::unique_ptr<QTemporaryDir> dir; // each test's own, the current directory during it
    QString home;

    // A grab of a foreign window made the way the user makes one: the capture
    // command, then a press on the window.
    TMDIChild *grabForeignWindow()
    {
        const xcb_window_t client = foreign->create(Kind::TopLevel, QRect(40, 40, 120, 90), 0x336699);
        const xcb_window_t child = foreign->create(Kind::Child, QRect(10, 10, 30, 20), 0xFF0000, client);
        foreign->map(child);
        if (!foreign->waitViewable(child))
            return nullptr;
        const QRect clientRect = xwininfoOuterRect(client).value_or(QRect());
        MainForm->FileNew1Execute(MainForm->ToolButton1);
        runTool(QStringLiteral("xdotool"), QStringLiteral("mousemove %1 click 1").arg(at(clientRect.center())).split(u' '));
        // Back on the screen, not only mapped: the drags below aim at it.
        const auto restored = [] {
            return MainForm->MDIChildCount() == 1 && MainForm->windowHandle() && MainForm->windowHandle()->isExposed();
        };
        if (!QTest::qWaitFor(restored, 10000))
            return nullptr;
        foreign->destroy(client);
        return MainForm->ActiveMDIChild();
    }

    static void activate(QWidget *window)
    {
        runTool(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(window->winId())});
        QVERIFY(QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000));
    }

private slots:
    void initTestCase()
    {
        foreign = std::make_unique<ForeignClient>();
        home = QDir::currentPath();
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(dir->path()));
        CreateForms();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        // Clear of the numbered-save window's designed place.
        MainForm->move(600, 40);
    }
    void cleanup()
    {
        DestroyForms();
        QDir::setCurrent(home);
        dir.reset();
    }

    void ctrlCPutsTheGrabOnTheClipboard()
    {
        TMDIChild *child = grabForeignWindow();
        QVERIFY(child);
        const auto *grab = std::get_if<codec::Bitmap>(child->Image1->Picture().graphic());
        QVERIFY(grab);
        QCOMPARE(QSize(grab->width, grab->height), QSize(120, 90));

        activate(MainForm);
        QVERIFY(runTool(QStringLiteral("xdotool"), {"key", "ctrl+c"}));
        QTRY_VERIFY(QGuiApplication::clipboard()->ownsClipboard());

        const auto targets = runServing(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "TARGETS", "-o"});
        QVERIFY(targets);
        const QList<QByteArray> offered = targets->split('\n');
        QVERIFY2(offered.contains("image/png"), targets->constData());
        QVERIFY2(offered.contains("image/bmp"), targets->constData());

        for (const QString &type : {QStringLiteral("image/png"), QStringLiteral("image/bmp")}) {
            const QString file = dir->filePath(QStringLiteral("clip.") + type.mid(6));
            const auto pixels = clipboardPixels(type, file);
            QVERIFY2(pixels, qPrintable(type));
            const auto size = runTool(QStringLiteral("identify"), {"-format", "%wx%h", file});
            QCOMPARE(size.value_or(QByteArray()), QByteArray("120x90"));
            QCOMPARE(firstDifference(*grab, *pixels), QString());
        }
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
    }

    void dropsSaveUnderConsecutiveNumbers()
    {
        TMDIChild *child = grabForeignWindow();
        QVERIFY(child);
        NumberSave->Show();
        QVERIFY(QTest::qWaitForWindowExposed(NumberSave));
        NumberSave->NumFName->setText(QStringLiteral("name"));
        const QString folder = NumberSave->DirectoryListBox1->Directory();

        for (const QString &number : {QStringLiteral("00"), QStringLiteral("01")}) {
            QPoint from, to;
            QTRY_VERIFY(onScreenAt(child->Image1, from));
            QTRY_VERIFY(onScreenAt(NumberSave->Image1, to));
            FileDialogSeen seen;
            confirmNextFileDialog(&seen);
            dragWithXdotool(from, to);
            QTRY_VERIFY_WITH_TIMEOUT(seen.found, 10000);
            const QString path = folder + QStringLiteral("/name") + number + QStringLiteral(".bmp");
            QCOMPARE(seen.nameBoxText, path);
            QTRY_VERIFY(QFileInfo(path).isFile());
            const auto size = runTool(QStringLiteral("identify"), {"-format", "%wx%h", QStringLiteral("bmp:") + path});
            QCOMPARE(size.value_or(QByteArray()), QByteArray("120x90"));
        }
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("02"));
    }

    void aDropOnTheFolderListSavesNothing()
    {
        TMDIChild *child = grabForeignWindow();
        QVERIFY(child);
        NumberSave->Show();
        QVERIFY(QTest::qWaitForWindowExposed(NumberSave));
        QPoint from, to;
        QTRY_VERIFY(onScreenAt(child->Image1, from));
        QTRY_VERIFY(onScreenAt(NumberSave->DirectoryListBox1->viewport(), to));
        dragWithXdotool(from, to);
        QTest::qWait(500);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("00"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList());
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
    }
};

QSNAP_TEST_MAIN(X11OutputTest)
#include "X11OutputTest.moc"
