// A capture window's picture dragged out to another program on a real X session:
// a drop_receiver window (tests/dragout) takes it over XDND, as a file manager or an
// image editor would, with the pointer driven through XTest. The picture it gets is
// compared with the grab, the file with the picture, and the file's folder is checked
// private and gone once q_snap has ended, closed or by a signal. The numbered-save
// window still takes only q_snap's own drags.
#include "ForeignClient.h"
#include "PixelCompare.h"
#include "QSnapDriver.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "output/NumberSave.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <csignal>
#include <thread>

using namespace qsnap;
using namespace qsnap::test;
using Kind = ForeignClient::Kind;

namespace {

// Below q_snap's main window, which covers three quarters of the screen, here at
// (600, 40) and for the real q_snap where openbox puts it; right of the numbered-save
// window.
const QPoint ReceiverPlace(1040, 840);

QString at(QPoint point)
{
    return QString::number(point.x()) + u' ' + QString::number(point.y());
}

// The visible window xdotool finds, once it is there; 0 after ten seconds. A search
// fails outright when a window goes away under it, as the last test's may.
unsigned long shownWindow(const QStringList &search)
{
    unsigned long found = 0;
    QTest::qWaitFor([&] {
        found = findWindow(QStringList{QStringLiteral("--onlyvisible")} + search).value_or(0);
        return found != 0;
    }, 10000);
    return found;
}

// A drag with the real pointer from `from` to `to`, on a thread of its own: the
// test's event loop goes on meanwhile, as a drag started in this process needs.
// It presses, moves over `to` until `answered` says the target has answered the drag
// (or ten seconds have gone), and lets go; answered() is what that wait saw last.
class PointerDrag {
public:
    PointerDrag(QPoint from, QPoint to, std::function<bool()> answered)
        : thread_([this, from, to, answered = std::move(answered)] {
              runTool(QStringLiteral("xdotool"), (QStringLiteral("mousemove ") + at(from) + QStringLiteral(" mousedown 1")).split(u' '));
              const QDeadlineTimer deadline(10000);
              // Not asked again after the wait: the target goes on answering the moves
              // still on their way, and a second look could see it in between.
              for (int step = 0; !(answered_ = answered()) && !deadline.hasExpired(); ++step) {
                  // Each move a pixel off the last, so that each is an event.
                  runTool(QStringLiteral("xdotool"), (QStringLiteral("mousemove ") + at(to + QPoint(step % 2, 0))).split(u' '));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              runTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
              finished_ = true;
          })
    {
    }
    ~PointerDrag() { thread_.join(); }

    bool finished() const { return finished_; }
    bool answered() const { return answered_; }

private:
    std::atomic<bool> finished_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

// Another program's window taking drops (or offering a drag with --offer), at a
// place of our choosing, and what it has written.
class Receiver {
public:
    explicit Receiver(QPoint origin, bool offer = false)
    {
        const QString title = QStringLiteral("receiver-%1").arg(QCoreApplication::applicationPid());
        QStringList arguments{out_.path(), title};
        if (offer)
            arguments.prepend(QStringLiteral("--offer"));
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QString::fromLocal8Bit(QSNAP_DROP_RECEIVER), arguments);
        window_ = shownWindow({QStringLiteral("--name"), u'^' + title + u'$'});
        if (window_)
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"),
                                                QString::number(window_), QString::number(origin.x()),
                                                QString::number(origin.y())});
    }
    ~Receiver()
    {
        process_.kill();
        process_.waitForFinished();
    }

    QPoint centre() const { return xwininfoOuterRect(xcb_window_t(window_)).value_or(QRect()).center(); }
    bool has(const char *name) const { return QFileInfo::exists(file(name)); }
    QByteArray read(const char *name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Once the receiver has answered two moves of a drag it took, q_snap has had the
    // answer to the first and a release drops there.
    bool tookTheDrag() const { return read("over").toInt() >= 2; }
    QString file(const char *name) const { return out_.filePath(QLatin1String(name)); }
    bool shown() const { return window_ != 0; }

private:
    QTemporaryDir out_;
    QProcess process_;
    unsigned long window_ = 0;
};

// Owner-only access: read, write and enter for the owner, nothing for the others.
bool ownerOnly(const QString &folder)
{
    return QFileInfo(folder).permissions() ==
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// The one file a uri-list names, its trailing line end included as the list has it.
QString onlyFile(const QByteArray &uriList)
{
    const QList<QByteArray> lines = uriList.split('\n');
    if (lines.size() != 2 || !lines.at(0).endsWith('\r') || !lines.at(1).isEmpty())
        return {};
    const QUrl url = QUrl::fromEncoded(lines.at(0).chopped(1));
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

std::optional<QByteArray> pngPixels(const QString &path)
{
    return runTool(QStringLiteral("convert"), {QStringLiteral("png:") + path, QStringLiteral("-depth"),
                                               QStringLiteral("8"), QStringLiteral("rgb:-")});
}

// The middle of the part of `widget` that the screen shows, once Qt places it there.
bool onScreenAt(QWidget *widget, QPoint &point)
{
    point = widget->mapToGlobal(widget->visibleRegion().boundingRect().center());
    return QApplication::widgetAt(point) == widget;
}

// Where a colour of xlogo's picture shows in q_snap's main window: the middle of
// its pixels there, which lies inside the capture window's picture.
std::optional<QPoint> findColour(unsigned long window, uint32_t rgb)
{
    const std::optional<QRect> rect = xwininfoOuterRect(xcb_window_t(window));
    if (!rect)
        return std::nullopt;
    const std::optional<QByteArray> pixels = xwdPixels(xcb_window_t(window), rect->width(), rect->height());
    if (!pixels)
        return std::nullopt;
    QRect found;
    for (int y = 0; y < rect->height(); ++y) {
        for (int x = 0; x < rect->width(); ++x) {
            const auto *p = reinterpret_cast<const uint8_t *>(pixels->constData()) + (qsizetype(y) * rect->width() + x) * 3;
            if ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == rgb)
                found |= QRect(x, y, 1, 1);
        }
    }
    if (found.isEmpty())
        return std::nullopt;
    return rect->topLeft() + found.center();
}

// What the real q_snap shows when it is ended.
enum class Meanwhile { Nothing, CloseQuestion, CaptureArmed };

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class DragOutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ForeignClient> foreign;
    std::unique_ptr<QTemporaryDir> dir; // each test's own, the current directory during it
    QString home;

    // Q_snap's forms in this process, for the tests that look inside them.
    void showForms()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(dir->path()));
        CreateForms();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        MainForm->move(600, 40);
    }
    void hideForms()
    {
        DestroyForms();
        QDir::setCurrent(home);
        dir.reset();
    }

    // A grab of another program's window, made the way the user makes one.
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
        const auto restored = [] {
            return MainForm->MDIChildCount() == 1 && MainForm->windowHandle() && MainForm->windowHandle()->isExposed();
        };
        if (!QTest::qWaitFor(restored, 10000))
            return nullptr;
        foreign->destroy(client);
        return MainForm->ActiveMDIChild();
    }

    // Arms a capture from the real q_snap's toolbar; true once q_snap has left the screen
    // and holds the pointer (a press before that would be lost).
    bool armCapture(QSnapDriver &qsnap)
    {
        qsnap.click(QSnapDriver::ToolButton::Capture);
        const auto pointerTaken = [this] {
            if (!foreign->grabPointer())
                return true;
            foreign->ungrabPointer();
            return false;
        };
        return QTest::qWaitFor([&qsnap] { return wmState(qsnap.mainWindow()) != WmState::Normal; }, 10000)
            && QTest::qWaitFor(pointerTaken, 10000);
    }

private slots:
    void initTestCase()
    {
        foreign = std::make_unique<ForeignClient>();
        home = QDir::currentPath();
    }

    void dragOutGivesThePictureAndItsFile_data()
    {
        QTest::addColumn<QString>("caption"); // empty: the grab's own
        QTest::addColumn<QString>("fileName");
        QTest::newRow("a grab") << QString() << QStringLiteral("無題.png");
        QTest::newRow("saved under a name") << QStringLiteral("/tmp/写真:1.bmp") << QStringLiteral("写真_1.png");
    }

    void dragOutGivesThePictureAndItsFile()
    {
        QFETCH(QString, caption);
        QFETCH(QString, fileName);
        showForms();
        auto cleanup = qScopeGuard([this] { hideForms(); });
        TMDIChild *child = grabForeignWindow();
        QVERIFY(child);
        if (!caption.isEmpty())
            child->setWindowTitle(caption);
        const auto *grab = std::get_if<codec::Bitmap>(child->Image1->Picture().graphic());
        QVERIFY(grab);
        Receiver receiver(ReceiverPlace);
        QVERIFY(receiver.shown());

        QPoint from;
        QTRY_VERIFY(onScreenAt(child->Image1, from));
        PointerDrag drag(from, receiver.centre(), [&receiver] { return receiver.tookTheDrag(); });
        QTRY_VERIFY_WITH_TIMEOUT(drag.finished(), 20000);
        QVERIFY2(drag.answered(), "the receiver did not take the drag");
        QTRY_VERIFY_WITH_TIMEOUT(receiver.has("dropped"), 10000);

        const QStringList offered = QString::fromUtf8(receiver.read("entered")).split(u'\n');
        QVERIFY2(offered.contains(QStringLiteral("image/png")), qPrintable(offered.join(u' ')));
        QVERIFY2(offered.contains(QStringLiteral("text/uri-list")), qPrintable(offered.join(u' ')));
        const std::optional<QByteArray> given = pngPixels(receiver.file("image.png"));
        QVERIFY(given);
        QCOMPARE(firstDifference(*grab, *given), QString());

        const QString file = onlyFile(receiver.read("uri-list"));
        QVERIFY2(!file.isEmpty(), receiver.read("uri-list").constData());
        QCOMPARE(QFileInfo(file).fileName(), fileName);
        const std::optional<QByteArray> inFile = pngPixels(file);
        QVERIFY(inFile);
        QCOMPARE(firstDifference(*grab, *inFile), QString());
        // Private: the drag's own folder and the one holding every drag's.
        const QString folder = QFileInfo(file).path();
        QVERIFY2(ownerOnly(folder), qPrintable(folder));
        QVERIFY2(ownerOnly(QFileInfo(folder).path()), qPrintable(QFileInfo(folder).path()));
        QVERIFY(QFileInfo(folder).path() != QDir::tempPath());
        // Dragging out changed nothing in q_snap.
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A capture window with no picture has nothing to give: other programs are offered
    // only q_snap's own mark, and refuse it.
    void anEmptyPictureOffersNothing()
    {
        showForms();
        auto cleanup = qScopeGuard([this] { hideForms(); });
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->Image1->Picture().Width(), 0);
        Receiver receiver(ReceiverPlace);
        QVERIFY(receiver.shown());

        QPoint from;
        QTRY_VERIFY(onScreenAt(child->Image1, from));
        PointerDrag drag(from, receiver.centre(), [&receiver] { return receiver.has("entered"); });
        QTRY_VERIFY_WITH_TIMEOUT(drag.finished(), 20000);
        QVERIFY2(drag.answered(), "the drag did not reach the receiver");
        QCOMPARE(receiver.read("entered"), QByteArray("application/x-qsnap-capture-window"));
        QVERIFY(!receiver.has("dropped"));
    }

    // Another program offering q_snap's private type gets no save from the
    // numbered-save window: it takes only drags that q_snap started.
    void numberedSaveRefusesOtherProgramsDrags()
    {
        showForms();
        auto cleanup = qScopeGuard([this] { hideForms(); });
        NumberSave->Show();
        QVERIFY(QTest::qWaitForWindowExposed(NumberSave));
        Receiver source(ReceiverPlace, true);
        QVERIFY(source.shown());
        // The picture is asked once; Qt answers the moves over it as it did then. Once
        // the event that asked it has been handled, the answer is on its way.
        std::atomic<bool> answered{false};
        struct Watcher : QObject {
            std::atomic<bool> &answered;
            explicit Watcher(std::atomic<bool> &a) : answered(a) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::DragEnter)
                    QTimer::singleShot(0, this, [this] { answered = true; });
                return false;
            }
        } watcher(answered);
        NumberSave->Image1->installEventFilter(&watcher);

        // A save dialog would hold this thread in its own loop: it is closed, and noted.
        bool dialogShown = false;
        QTimer dialogGuard;
        dialogGuard.callOnTimeout([&dialogShown] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                dialogShown = true;
                dialog->close();
            }
        });
        dialogGuard.start(50);

        QPoint to;
        QTRY_VERIFY(onScreenAt(NumberSave->Image1, to));
        PointerDrag drag(source.centre(), to, [&answered] { return answered.load(); });
        QTRY_VERIFY_WITH_TIMEOUT(drag.finished(), 20000);
        QVERIFY2(drag.answered(), "the drag did not reach the numbered-save window");
        QTRY_VERIFY_WITH_TIMEOUT(source.has("ended"), 10000);
        NumberSave->Image1->removeEventFilter(&watcher);
        QCOMPARE(source.read("ended"), QByteArray::number(int(Qt::IgnoreAction)));
        QVERIFY2(!dialogShown, "the drop opened the save dialog");
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("00"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList());
    }

    // The real q_snap: a grab of xlogo dragged out, the file there while q_snap runs,
    // and its folder gone once q_snap has ended, closed from its frame or by the signal
    // of a session that ends, of Ctrl+C in its terminal or of a terminal closed. A signal
    // ends it as the close box does, also over a question or while a capture is armed,
    // and then as that signal's end, for whoever waits for it.
    void theFileGoesWhenQSnapEnds_data()
    {
        QTest::addColumn<int>("signal"); // none: Alt+F4, the window manager's close
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::newRow("Alt+F4") << 0 << Meanwhile::Nothing;
        QTest::newRow("SIGTERM") << SIGTERM << Meanwhile::Nothing;
        QTest::newRow("SIGINT") << SIGINT << Meanwhile::Nothing;
        QTest::newRow("SIGHUP") << SIGHUP << Meanwhile::Nothing;
        QTest::newRow("SIGTERM over the close question") << SIGTERM << Meanwhile::CloseQuestion;
        QTest::newRow("SIGTERM with a capture armed") << SIGTERM << Meanwhile::CaptureArmed;
    }

    void theFileGoesWhenQSnapEnds()
    {
        QFETCH(int, signal);
        QFETCH(Meanwhile, meanwhile);
        QVERIFY2(!qEnvironmentVariableIsEmpty("QSNAP_BINARY"), "QSNAP_BINARY names the q_snap binary");
        QProcess xlogo;
        xlogo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("240x180+640+300"),
                                              QStringLiteral("-fg"), QStringLiteral("darkred")});
        QVERIFY(xlogo.waitForStarted());
        auto stopXlogo = qScopeGuard([&xlogo] {
            xlogo.kill();
            xlogo.waitForFinished();
        });
        const unsigned long sample = shownWindow({QStringLiteral("--class"), QStringLiteral("XLogo")});
        QVERIFY(sample != 0);
        const std::optional<QRect> rect = xwininfoOuterRect(xcb_window_t(sample));
        QVERIFY(rect);

        QSnapDriver qsnap;
        QVERIFY(qsnap.running());
        QVERIFY(armCapture(qsnap));
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), sample, 10000);
        const std::optional<QByteArray> expected = xwdPixels(xcb_window_t(sample), rect->width(), rect->height());
        QVERIFY(expected);
        pressAt(rect->center(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(wmState(qsnap.mainWindow()), WmState::Normal, 10000);
        stopXlogo.dismiss();
        xlogo.kill();
        xlogo.waitForFinished();

        // xlogo's dark red, shown in the capture window.
        std::optional<QPoint> from;
        QTRY_VERIFY_WITH_TIMEOUT((from = findColour(qsnap.mainWindow(), 0x8B0000)).has_value(), 10000);
        Receiver receiver(ReceiverPlace);
        QVERIFY(receiver.shown());
        PointerDrag drag(*from, receiver.centre(), [&receiver] { return receiver.tookTheDrag(); });
        QTRY_VERIFY_WITH_TIMEOUT(drag.finished(), 20000);
        QVERIFY2(drag.answered(), "the receiver did not take the drag");
        QTRY_VERIFY_WITH_TIMEOUT(receiver.has("dropped"), 10000);

        const std::optional<QByteArray> given = pngPixels(receiver.file("image.png"));
        QVERIFY(given);
        QVERIFY2(*given == *expected, "the dragged picture differs from xwd's view of the window");
        const QString file = onlyFile(receiver.read("uri-list"));
        QVERIFY2(!file.isEmpty(), receiver.read("uri-list").constData());
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("無題.png"));
        QCOMPARE(pngPixels(file), given);
        const QString folder = QFileInfo(QFileInfo(file).path()).path();
        auto removeWhatStays = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        QVERIFY2(ownerOnly(folder), qPrintable(folder));

        const auto keys = [&qsnap](const QString &combination) {
            return runTool(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(qsnap.mainWindow()),
                            QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination})
                .has_value();
        };
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::CloseQuestion:
            // Ctrl+F4 closes the capture window, asking first whether to save the grab.
            QVERIFY(keys(QStringLiteral("ctrl+F4")));
            QVERIFY(qsnap.waitForDialog());
            break;
        case Meanwhile::CaptureArmed:
            QVERIFY(armCapture(qsnap));
            break;
        }
        // Either way the unsaved grab asks nothing.
        if (signal == 0)
            QVERIFY(keys(QStringLiteral("alt+F4")));
        else
            qsnap.sendSignal(signal);
        QCOMPARE(qsnap.waitForEnd(), signal == 0 ? QStringLiteral("exit 0") : QStringLiteral("signal %1").arg(signal));
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    }
};

QSNAP_TEST_MAIN(DragOutTest)
#include "DragOutTest.moc"
