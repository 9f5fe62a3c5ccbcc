// q_snap's forms on a real sway, in this process as a native Wayland client: armed
// from the toolbar, completed by a real press on another program's window through
// slurp, saved through the save dialog that auto-save opens, and the file compared
// with what grim reads of the same window.
#include "FakeDisplay.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "ShownCaptureWindow.h"
#include "SwaySession.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "forms/Application.h"
#include "output/NumberSave.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace qsnap::test;

namespace {

// Each of sway's windows, depth first, with whether it floats.
void forEachWindow(const QJsonObject &node, bool floating, const std::function<void(const QJsonObject &, bool)> &visit)
{
    if (node.contains(u"pid"))
        visit(node, floating);
    for (const QJsonValue child : node[u"nodes"].toArray())
        forEachWindow(child.toObject(), floating, visit);
    for (const QJsonValue child : node[u"floating_nodes"].toArray())
        forEachWindow(child.toObject(), true, visit);
}

QJsonObject swayTree()
{
    return QJsonDocument::fromJson(runTool(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                                                        QStringLiteral("get_tree")})
                                       .value_or(QByteArray()))
        .object();
}

// Whether sway shows a window of this process on an output: a window put away for a
// capture stays in the tree, on a workspace no output shows.
bool swayShowsOurs()
{
    bool shown = false;
    forEachWindow(swayTree(), false, [&](const QJsonObject &node, bool) {
        shown = shown || (node[u"pid"].toInteger() == QCoreApplication::applicationPid() && node[u"visible"].toBool());
    });
    return shown;
}

// Where sway has a window of this process, as a user would see it.
struct Place {
    qint64 id = 0;
    QString title;
    QString workspace;
    bool floating = false;
    bool visible = false;
    bool focused = false;
    // Marked as asking for attention (sway's urgent border).
    bool urgent = false;
    QRect rect;
    // The height of the title bar sway draws, once the window has asked for sway's decorations.
    int titleBar = 0;
    bool operator==(const Place &) const = default;
};

void findPlaces(const QJsonObject &node, const QString &workspace, bool floating, std::vector<Place> &places)
{
    const QString name = node[u"type"].toString() == u"workspace" ? node[u"name"].toString() : workspace;
    if (node[u"pid"].toInteger() == QCoreApplication::applicationPid()) {
        const QJsonObject rect = node[u"rect"].toObject();
        places.push_back({node[u"id"].toInteger(), node[u"name"].toString(), name, floating, node[u"visible"].toBool(),
                          node[u"focused"].toBool(), node[u"urgent"].toBool(),
                          QRect(rect[u"x"].toInt(), rect[u"y"].toInt(), rect[u"width"].toInt(), rect[u"height"].toInt()),
                          node[u"deco_rect"].toObject()[u"height"].toInt()});
    }
    for (const QJsonValue child : node[u"nodes"].toArray())
        findPlaces(child.toObject(), name, floating, places);
    for (const QJsonValue child : node[u"floating_nodes"].toArray())
        findPlaces(child.toObject(), name, true, places);
}

std::vector<Place> ourPlaces()
{
    std::vector<Place> places;
    findPlaces(swayTree(), QString(), false, places);
    std::sort(places.begin(), places.end(), [](const Place &a, const Place &b) { return a.id < b.id; });
    return places;
}

// What the places say, for a failure's message.
QString describe(const std::vector<Place> &places)
{
    QStringList text;
    for (const Place &place : places)
        text << QStringLiteral("%1 on %2%3%4%5%6 at %7,%8 %9x%10")
                    .arg(place.title, place.workspace, place.floating ? QStringLiteral(", floating") : QString(),
                         place.visible ? QString() : QStringLiteral(", not shown"),
                         place.focused ? QStringLiteral(", focused") : QString(),
                         place.urgent ? QStringLiteral(", urgent") : QString())
                    .arg(place.rect.x())
                    .arg(place.rect.y())
                    .arg(place.rect.width())
                    .arg(place.rect.height());
    return text.join(QStringLiteral("; "));
}

bool swayShowsOurWindow(const QString &title)
{
    const std::vector<Place> places = ourPlaces();
    return std::any_of(places.begin(), places.end(),
                       [&](const Place &place) { return place.title == title && place.visible; });
}

// The client rectangle of the first window of process `pid`.
std::optional<QRect> clientOf(qint64 pid)
{
    std::optional<QRect> found;
    forEachWindow(swayTree(), false, [&](const QJsonObject &node, bool) {
        if (found || node[u"pid"].toInteger() != pid)
            return;
        const QJsonObject rect = node[u"rect"].toObject();
        const QJsonObject client = node[u"window_rect"].toObject();
        found = QRect(rect[u"x"].toInt() + client[u"x"].toInt(), rect[u"y"].toInt() + client[u"y"].toInt(),
                      client[u"width"].toInt(), client[u"height"].toInt());
    });
    return found;
}

// Whether sway shows this process's window captioned `title` floating and focused:
// above the tiled windows, the one that takes the keys.
bool floatsFocused(const QString &title)
{
    bool found = false;
    forEachWindow(swayTree(), false, [&](const QJsonObject &node, bool floating) {
        found = found
                || (node[u"pid"].toInteger() == QCoreApplication::applicationPid() && node[u"name"].toString() == title
                    && floating && node[u"focused"].toBool());
    });
    return found;
}

// The process `parent` started as `name`, if it runs; 0 when none does.
qint64 childNamed(qint64 parent, const QByteArray &name)
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, the last ')' ends it.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == name && rest.size() > 1
            && rest[0] != "Z" && rest[1].toLongLong() == parent)
            return pid.toLongLong();
    }
    return 0;
}

// Whether process `pid` still runs (a zombie has ended).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// q_snap's screen reader sent to a display that is no compositor (FakeDisplay.h). The
// reader connects at its first grab and keeps the connection, so the tests that use
// this run each in a process of their own before any grab (QSNAP_FAKE_SCREEN set by
// their CTest entries); slurp has its connection by the time the display is swapped.
class FakeScreen {
public:
    explicit FakeScreen(bool hangUp) : display(hangUp), kept_(qgetenv("WAYLAND_DISPLAY")) {}
    ~FakeScreen() { restore(); }
    // From the press on, the reader's next connection goes to the fake display.
    void take() { qputenv("WAYLAND_DISPLAY", display.path()); }
    // The real display again, before slurp is started anew.
    void restore() { qputenv("WAYLAND_DISPLAY", kept_); }

    FakeDisplay display;

private:
    QByteArray kept_;
};

// A window of ours that counts the times it painted while `during` held.
class PaintProbe : public QWidget {
public:
    std::function<bool()> during;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (during && during())
            ++paints;
    }
};

// The picture file as ImageMagick reads it: rows of R, G, B.
std::optional<QByteArray> readWithImageMagick(const QString &path)
{
    return runTool(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
}

} // namespace

class SwayCaptureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<SampleWindow> sample;
    QPoint bare;
    QPoint parking;
    uint32_t bareColour = 0;
    // The bare desktop under slurp's overlay, the pointer on a window's box.
    uint32_t dimmedBare = 0;

    // Whether slurp's overlay is up, so that the next press reaches it. Only its own
    // colour says so: until sway has drawn a frame without our windows, the screen
    // may still show them where the bare desktop is about to be.
    bool overlayUp() const
    {
        return QTest::qWaitFor([&] { return grimPixel(bare) == dimmedBare; }, 5000);
    }

    // Arms a capture from the toolbar and waits until q_snap has left the screen and
    // slurp's overlay dims the bare desktop (the pointer rests on the sample window,
    // whose box slurp then leaves clear).
    void arm()
    {
        pointer->moveTo(sample->place().client.center());
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(!swayShowsOurs(), 5000);
        QVERIFY2(overlayUp(), "slurp's overlay did not come up");
    }

    // Presses at `point`, answers the save dialog with `path` and waits for the file.
    void pressAndSave(QPoint point, const QString &path)
    {
        FileDialogSeen seen;
        typeIntoNextFileDialog(path, true, &seen);
        pointer->click(point);
        // The compositor draws the cursor into what grim reads: away from the window.
        pointer->moveTo(parking);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 10000);
        QVERIFY(seen.found);
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
    }

private slots:
    void initTestCase()
    {
        pointer = std::make_unique<Pointer>();
        QVERIFY2(pointer->ready(), "no virtual pointer");
        const QRect layout = swayLayout();
        sample = std::make_unique<SampleWindow>(QStringLiteral("Gamma"), QSize(200, 120), layout.topLeft() + QPoint(60, 60));
        QVERIFY(sample->shown());
        bare = layout.bottomRight() - QPoint(10, 10);
        parking = layout.bottomLeft() + QPoint(3, -3);
        bareColour = grimPixel(bare).value_or(0);
        // slurp as q_snap runs it, over the sample window's box with the pointer on it.
        pointer->moveTo(sample->place().client.center());
        QProcess slurp;
        slurp.start(QStringLiteral("slurp"), {QStringLiteral("-r")});
        const QRect box = sample->place().frame;
        slurp.write(QStringLiteral("%1,%2 %3x%4\n").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()).toLatin1());
        slurp.closeWriteChannel();
        QVERIFY2(waitForPixelChange(bare, bareColour), "slurp's overlay did not come up");
        dimmedBare = grimPixel(bare).value_or(bareColour);
        slurp.kill();
        slurp.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(grimPixel(bare), std::optional<uint32_t>(bareColour), 5000);
        CreateForms();
        MainForm->show();
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
        // Every grab then opens the save dialog by itself.
        MainForm->ToolButton2->click();
        QCOMPARE(MainForm->ToolButton2->ImageIndex(), 2);
    }

    // A test that failed before its dialog came up leaves no action waiting for it.
    void cleanup() { forgetPendingModalActions(); }

    void cleanupTestCase()
    {
        forgetPendingModalActions();
        DestroyForms();
        sample.reset();
        pointer.reset();
    }

    void captureSavedThroughDialog_data()
    {
        QTest::addColumn<bool>("onTitleBar");
        QTest::newRow("title bar") << true;
        QTest::newRow("inside") << false;
    }

    void captureSavedThroughDialog()
    {
        QFETCH(bool, onTitleBar);
        const int children = MainForm->MDIChildCount();
        arm();
        const SwayWindow window = sample->place();
        const QPoint point = onTitleBar ? QPoint(window.frame.center().x(), window.frame.top() + 4)
                                        : window.client.center();
        const QString path = dir.filePath(QStringLiteral("capture-%1.bmp").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        pressAndSave(point, path);

        QCOMPARE(MainForm->MDIChildCount(), children + 1);
        const QRect rect = onTitleBar ? window.frame : window.client;
        const double scale = swayScale();
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), path);
        QCOMPARE(QSize(child->Image1->Picture().Width(), child->Image1->Picture().Height()), rect.size() * scale);
        const std::optional<QByteArray> saved = readWithImageMagick(path);
        const std::optional<QByteArray> reference = grimRgb(rect);
        QVERIFY(saved && reference);
        QVERIFY2(*saved == *reference, "the saved picture differs from grim's view of the window");
    }

    // Nothing under the press: the capture window is empty and saves an empty file.
    void pressOnBareDesktop()
    {
        arm();
        const QString path = dir.filePath(QStringLiteral("nothing.bmp"));
        pressAndSave(bare, path);
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(MainForm->ActiveMDIChild()->Image1->Picture().Width(), 0);
    }

    // Escape while armed: q_snap comes back as it was, with no capture window and no message.
    void escapeCancelsTheCapture()
    {
        const int children = MainForm->MDIChildCount();
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        arm();
        QVERIFY(escapeUntil(swayShowsOurs));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
        QCOMPARE(MainForm->MDIChildCount(), children);
        QVERIFY2(seen.text.isEmpty(), qPrintable(seen.text));
        forgetPendingModalActions();
        QVERIFY(QTest::qWaitFor([] { return childNamed(QCoreApplication::applicationPid(), "slurp") == 0; }, 5000));
    }

    // A grab that fails after the pick: q_snap comes back with one box, over its main
    // window and on top, with the cause; once answered the capture is armed again.
    void failedGrabShowsOneBoxOverQSnap()
    {
        if (!qEnvironmentVariableIsSet("QSNAP_FAKE_SCREEN"))
            QSKIP("runs in a process of its own: sway_capture_failed_grab");
        FakeScreen screen(true);
        QVERIFY(screen.display.ready());
        const int children = MainForm->MDIChildCount();
        QString text;
        bool mainShown = false, overMain = false, onTop = false;
        int boxes = 0;
        whenModal(
            [&](QWidget *modal) {
                screen.restore();
                auto *box = qobject_cast<QMessageBox *>(modal);
                text = box->text();
                mainShown = swayShowsOurWindow(MainForm->windowTitle());
                overMain = box->parentWidget() == MainForm;
                const QWidgetList windows = QApplication::topLevelWidgets();
                boxes = int(std::count_if(windows.begin(), windows.end(), [](QWidget *window) {
                    return window->isVisible() && qobject_cast<QMessageBox *>(window);
                }));
                onTop = QTest::qWaitFor([&] { return floatsFocused(box->windowTitle()); }, 5000);
                box->button(QMessageBox::Ok)->click();
            },
            20000, [](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) != nullptr; });
        arm();
        screen.take();
        pointer->click(sample->place().client.center());
        pointer->moveTo(parking);
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 20000);
        QCOMPARE(text, QStringLiteral("sway から画面を受け取れませんでした: sway との接続が切れました。sway が動いているか"
                                      "確かめて、もう一度取り込んでください."));
        QVERIFY(mainShown);
        QVERIFY(overMain);
        QCOMPARE(boxes, 1);
        QVERIFY2(onTop, "sway does not show the box floating and focused");
        // Armed again, as a failed grab leaves the capture: slurp is back; Escape ends it.
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
        // slurp leaves the box under the pointer clear: on the window, the bare desktop dims.
        pointer->moveTo(sample->place().client.center());
        QVERIFY(overlayUp());
        QVERIFY(escapeUntil(swayShowsOurs));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
        QCOMPARE(MainForm->MDIChildCount(), children);
    }

    // A compositor that takes the connection and never answers: q_snap keeps painting
    // while it waits, and gives up with a message once the time-out has passed.
    void silentCompositorTimesOut()
    {
        if (!qEnvironmentVariableIsSet("QSNAP_FAKE_SCREEN"))
            QSKIP("runs in a process of its own: sway_capture_silent_compositor");
        FakeScreen screen(false);
        QVERIFY(screen.display.ready());
        bool gaveUp = false;
        const auto waiting = [&] { return screen.display.waiting() > 0 && !gaveUp; };
        PaintProbe probe;
        probe.during = waiting;
        QTimer tick;
        // From the event loop the grab runs in: shown once the reader waits, repainted from then on.
        QObject::connect(&tick, &QTimer::timeout, &probe, [&] {
            if (!waiting())
                return;
            if (!probe.isVisible())
                probe.show();
            probe.update();
        });
        tick.start(50);
        QString text;
        int paintsBeforeMessage = 0;
        whenModal(
            [&](QWidget *modal) {
                gaveUp = true;
                screen.restore();
                auto *box = qobject_cast<QMessageBox *>(modal);
                text = box->text();
                paintsBeforeMessage = probe.paints;
                tick.stop();
                probe.hide();
                box->button(QMessageBox::Ok)->click();
            },
            60000, [](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) != nullptr; });
        arm();
        screen.take();
        pointer->click(sample->place().client.center());
        pointer->moveTo(parking);
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 60000);
        QCOMPARE(text, QStringLiteral("sway から画面を受け取れませんでした: sway が 10 秒たっても画面を渡しません。sway が"
                                      "動いているか確かめて、もう一度取り込んでください."));
        QVERIFY2(paintsBeforeMessage > 1, "q_snap did not paint while the compositor was waited for");
        QVERIFY(escapeUntil(swayShowsOurs));
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
    }

    // q_snap killed while armed takes slurp, and so its overlay, with it.
    void slurpEndsWithQSnap()
    {
        QProcess qsnap;
        qsnap.setProcessChannelMode(QProcess::ForwardedChannels);
        qsnap.start(QStringLiteral(QSNAP_BINARY), {});
        QVERIFY(qsnap.waitForStarted());
        // The toolbar's capture button, below the menu bar, pressed again while the window
        // that has just come up shows and takes none.
        qint64 slurp = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (const std::optional<QRect> client = clientOf(qsnap.processId()))
                             pointer->click(client->topLeft() + QPoint(25, 45));
                         pointer->moveTo(sample->place().client.center());
                         return QTest::qWaitFor(
                             [&] { return (slurp = childNamed(qsnap.processId(), "slurp")) != 0; }, 3000);
                     },
                     20000),
                 "the started q_snap runs no slurp");
        ::kill(pid_t(qsnap.processId()), SIGKILL);
        QVERIFY(qsnap.waitForFinished());
        QVERIFY2(QTest::qWaitFor([&] { return !running(slurp); }, 10000), "slurp outlived q_snap");
    }

    // A pick that cannot start brings q_snap back and says why.
    void refusedPickRestoresAndReports()
    {
        QTemporaryDir bin;
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("grim")), bin.filePath(QStringLiteral("grim"))));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        qputenv("PATH", path);
        QCOMPARE(seen.text, QStringLiteral("slurp が見つからないため、ウィンドウを選べません。slurp をインストールしてください."));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QVERIFY(MainForm->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
    }

    // A pick that breaks off after it started (here slurp ends with an error of its
    // own) also brings q_snap back and says why.
    void failedPickRestoresAndReports()
    {
        QTemporaryDir bin;
        QFile slurp(bin.filePath(QStringLiteral("slurp")));
        QVERIFY(slurp.open(QIODevice::WriteOnly));
        slurp.write("#!/bin/sh\necho \"compositor doesn't support zwlr_layer_shell_v1\" >&2\nexit 1\n");
        slurp.close();
        QVERIFY(slurp.setPermissions(slurp.permissions() | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.text.isEmpty(), 5000);
        qputenv("PATH", path);
        QCOMPARE(seen.text, QStringLiteral("このコンポジターは slurp が使う wlr-layer-shell に対応していないため、slurp "
                                           "で画面を取り込めません。sway など wlroots のコンポジターで使ってください."));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
    }

    void windowsComeBackWhereTheyWere_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::addColumn<bool>("numberSaveFocused");
        QTest::newRow("main window tiled, focused") << false << false;
        QTest::newRow("main window floating, focused") << true << false;
        QTest::newRow("main window floating, numbered-save window focused") << true << true;
    }

    // q_snap's windows come back from a capture where they were: the main window tiled,
    // or floating at its place and size, the numbered-save window floating beside it,
    // each on its workspace, and the focus where it was, as sway had them before; the
    // new capture window shows the picture.
    void windowsComeBackWhereTheyWere()
    {
        QFETCH(bool, floating);
        QFETCH(bool, numberSaveFocused);
        // What Qt's Wayland window did with each frame (held back while the window
        // counted as hidden, committed, frame callbacks late): in the log of a rare
        // failure here, where sway kept showing the main window without its new
        // capture window although Qt had drawn it.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.wayland.backingstore.debug=true"));
        const auto quiet = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // The sample clear of the capture window to come and of the numbered-save window.
        QVERIFY(runTool(QStringLiteral("swaymsg"),
                        {QStringLiteral("[con_id=%1] move position 900 560").arg(sample->place().id)}));
        QTRY_COMPARE_WITH_TIMEOUT(sample->place().frame.topLeft(), QPoint(900, 560), 5000);
        qDeleteAll(MainForm->MDIClient->subWindowList());
        NumberSave->show();
        QTRY_VERIFY2_WITH_TIMEOUT(ourPlaces().size() == 2 && swayShowsOurWindow(NumberSave->windowTitle()),
                                  qPrintable(describe(ourPlaces())), 5000);
        const std::vector<Place> shown = ourPlaces();
        const auto placeOf = [&](const QString &title) {
            return std::find_if(shown.begin(), shown.end(), [&](const Place &place) { return place.title == title; });
        };
        const auto main = placeOf(MainForm->windowTitle());
        const auto numberSave = placeOf(NumberSave->windowTitle());
        QVERIFY(main != shown.end() && numberSave != shown.end());
        const QString command = floating ? QStringLiteral("floating enable, resize set 700 500, move position 20 40")
                                         : QStringLiteral("floating disable");
        const qint64 focus = numberSaveFocused ? numberSave->id : main->id;
        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] %2; [con_id=%3] focus")
                                                        .arg(main->id)
                                                        .arg(command)
                                                        .arg(focus)}));
        const auto placed = [&] {
            const std::vector<Place> places = ourPlaces();
            // Shown and decorated: a window shown anew first comes without its title bar.
            return places.size() == 2
                   && std::all_of(places.begin(), places.end(),
                                  [&](const Place &place) {
                                      return place.visible && place.titleBar > 0 && place.focused == (place.id == focus);
                                  })
                   && std::any_of(places.begin(), places.end(), [&](const Place &place) {
                          return place.id == main->id && place.floating == floating
                                 && (!floating || (place.rect.left() == 20 && place.rect.width() == 700));
                      });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(describe(ourPlaces())), 5000);
        const std::vector<Place> before = ourPlaces();
        arm();
        pressAndSave(sample->place().client.center(),
                     dir.filePath(QStringLiteral("places-%1.bmp").arg(QTest::currentDataTag()).replace(u' ', u'-')));
        QTRY_VERIFY2_WITH_TIMEOUT(ourPlaces() == before,
                                  qPrintable(QStringLiteral("before: %1\nafter: %2").arg(describe(before), describe(ourPlaces()))),
                                  5000);
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->Image1->Picture().Width(), int(sample->place().client.width() * swayScale()));
        QCOMPARE(settledOnScreen(child), QString());
    }

    // The main window floating on a second output, right of the first, comes back to
    // its place there. Last: the output stays for the rest of the session.
    void floatingOnASecondOutputComesBack()
    {
        qDeleteAll(MainForm->MDIClient->subWindowList());
        NumberSave->hide();
        const QRect first = swayLayout();
        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("create_output")}));
        QTRY_VERIFY_WITH_TIMEOUT(swayLayout().width() > first.width(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ourPlaces().size() == 1, 5000);
        const qint64 main = ourPlaces().front().id;
        const QPoint there(first.right() + 41, first.top() + 60);
        QVERIFY(runTool(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] floating enable, resize set 600 450, "
                                                                   "move absolute position %2 %3, focus")
                                                        .arg(main).arg(there.x()).arg(there.y())}));
        const auto placed = [&] {
            const std::vector<Place> places = ourPlaces();
            return places.size() == 1 && places.front().visible && places.front().titleBar > 0
                   && places.front().rect.topLeft() == there + QPoint(0, places.front().titleBar);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(describe(ourPlaces())), 5000);
        const std::vector<Place> before = ourPlaces();
        arm();
        pressAndSave(sample->place().client.center(), dir.filePath(QStringLiteral("second-output.bmp")));
        QTRY_VERIFY2_WITH_TIMEOUT(ourPlaces() == before,
                                  qPrintable(QStringLiteral("before: %1\nafter: %2").arg(describe(before), describe(ourPlaces()))),
                                  5000);
    }
};

QSNAP_TEST_MAIN(SwayCaptureTest)
#include "SwayCaptureTest.moc"
