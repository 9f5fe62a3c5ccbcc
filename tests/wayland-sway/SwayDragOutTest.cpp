// A capture window's picture dragged out to another program on a real sway: q_snap's
// forms in this process as a native Wayland client, a drop_receiver window
// (tests/dragout) of another process taking the drop through the data-device
// protocol, the press and the moves from a virtual pointer. What it gets is compared
// with the picture, the file with it too, and the file's folder is checked private.
// The same drag onto the numbered-save window still saves.
#include "PictureDialogDriver.h"
#include "PixelCompare.h"
#include "SwaySession.h"
#include "TestApplication.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "output/NumberSave.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

using namespace qsnap;
using namespace qsnap::test;

namespace {

// Rows of a pattern no shift or mirror keeps: each pixel tells its place.
codec::Bitmap patternBitmap(int width, int height)
{
    codec::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = codec::Bitmap::strideFor(width, 32);
    bitmap.pixels = codec::PixelBuffer(bitmap.stride * size_t(height));
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(bitmap.row(y));
        for (int x = 0; x < width; ++x)
            row[x] = uint32_t(x * 3 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    }
    return bitmap;
}

// The drop_receiver window as a Wayland client, floated by sway at `origin`, and
// what it has written.
class Receiver {
public:
    explicit Receiver(QPoint origin) : title_(QStringLiteral("receiver-%1").arg(QCoreApplication::applicationPid()))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QString::fromLocal8Bit(QSNAP_DROP_RECEIVER), {out_.path(), title_});
        if (!QTest::qWaitFor([this] { return swayWindow(title_).has_value(); }, 5000))
            return;
        runTool(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] move position %2 %3")
                                                .arg(swayWindow(title_)->id)
                                                .arg(origin.x())
                                                .arg(origin.y())});
        // Placed, and painted in its purple.
        shown_ = QTest::qWaitFor([&] {
            const std::optional<SwayWindow> now = swayWindow(title_);
            return now && now->frame.topLeft() == origin && grimPixel(now->client.center()) == 0x800080u;
        }, 5000);
    }
    ~Receiver()
    {
        process_.kill();
        process_.waitForFinished();
    }

    bool shown() const { return shown_; }
    QPoint centre() const { return swayWindow(title_).value_or(SwayWindow{}).client.center(); }
    bool has(const char *name) const { return QFileInfo::exists(file(name)); }
    QByteArray read(const char *name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Two moves answered: the compositor has its answer to the first.
    bool tookTheDrag() const { return read("over").toInt() >= 2; }
    QString file(const char *name) const { return out_.filePath(QLatin1String(name)); }

private:
    QString title_;
    QTemporaryDir out_;
    QProcess process_;
    bool shown_ = false;
};

// A drag with the virtual pointer, on a thread of its own so that this process's
// event loop, which runs the drag, goes on: press at `from`, move over `to` until
// `answered` says the target has answered the drag (or ten seconds have gone), let go.
class PointerDrag {
public:
    PointerDrag(QPoint from, QPoint to, std::function<bool()> answered)
        : thread_([this, from, to, answered = std::move(answered)] {
              Pointer pointer;
              if (pointer.ready()) {
                  pointer.moveTo(from);
                  pointer.press();
                  const QDeadlineTimer deadline(10000);
                  for (int step = 0; !answered() && !deadline.hasExpired(); ++step) {
                      pointer.moveTo(to + QPoint(step % 2, 0));
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  }
                  answered_ = answered();
                  pointer.release();
              }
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

// Whether a widget of ours has been asked about a drag, and the question handled.
class DragAsked : public QObject {
public:
    explicit DragAsked(QWidget *widget) { widget->installEventFilter(this); }
    bool asked() const { return asked_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter)
            QTimer::singleShot(0, this, [this] { asked_ = true; });
        return false;
    }

private:
    std::atomic<bool> asked_{false};
};

// Where sway shows a point of a widget of ours: Qt places nothing globally on Wayland.
std::optional<QPoint> shownAt(QWidget *widget, const QString &windowTitle)
{
    const std::optional<SwayWindow> window = swayWindow(windowTitle);
    if (!window || widget->visibleRegion().isEmpty())
        return std::nullopt;
    return window->client.topLeft() + widget->mapTo(widget->window(), widget->visibleRegion().boundingRect().center());
}

bool ownerOnly(const QString &folder)
{
    return QFileInfo(folder).permissions() ==
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

std::optional<QByteArray> pngPixels(const QString &path)
{
    return runTool(QStringLiteral("convert"), {QStringLiteral("png:") + path, QStringLiteral("-depth"),
                                               QStringLiteral("8"), QStringLiteral("rgb:-")});
}

} // namespace

class SwayDragOutTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir; // the current directory, where the numbered-save window starts
    // Keeps a pointer on the seat for the whole test. Each drag's device comes and goes;
    // had the seat no other, q_snap would get a new wl_pointer with each one, and a press
    // sent before it had made it was lost: the drag never started.
    std::unique_ptr<Pointer> seatPointer;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(dir.path()));
        // Before the window: the compositor told this process of the pointer before it
        // configured the window, so once sway shows the window, q_snap has its wl_pointer.
        seatPointer = std::make_unique<Pointer>();
        QVERIFY2(seatPointer->ready(), "no virtual pointer");
        CreateForms();
        MainForm->show();
        QTRY_VERIFY_WITH_TIMEOUT(swayWindow(QStringLiteral("q_snap")).has_value(), 5000);
    }

    void cleanupTestCase()
    {
        DestroyForms();
        seatPointer.reset();
    }

    void dragOutGivesThePictureAndItsFile()
    {
        const codec::Bitmap expected = patternBitmap(96, 64);
        MainForm->Image1->Picture().Assign(patternBitmap(96, 64));
        MainForm->CreateChildWindow(QStringLiteral("/tmp/図 1.bmp"));
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        const QRect layout = swayLayout();
        Receiver receiver(layout.topLeft() + QPoint(layout.width() - 260, layout.height() - 220));
        QVERIFY(receiver.shown());

        std::optional<QPoint> from;
        QTRY_VERIFY((from = shownAt(child->Image1, QStringLiteral("q_snap"))).has_value());
        PointerDrag drag(*from, receiver.centre(), [&receiver] { return receiver.tookTheDrag(); });
        QTRY_VERIFY_WITH_TIMEOUT(drag.finished(), 20000);
        QVERIFY2(drag.answered(), "the receiver did not take the drag");
        QTRY_VERIFY_WITH_TIMEOUT(receiver.has("dropped"), 10000);

        const QStringList offered = QString::fromUtf8(receiver.read("entered")).split(u'\n');
        QVERIFY2(offered.contains(QStringLiteral("image/png")), qPrintable(offered.join(u' ')));
        QVERIFY2(offered.contains(QStringLiteral("text/uri-list")), qPrintable(offered.join(u' ')));
        const std::optional<QByteArray> given = pngPixels(receiver.file("image.png"));
        QVERIFY(given);
        QCOMPARE(firstDifference(expected, *given), QString());

        const QByteArray uriList = receiver.read("uri-list");
        QVERIFY2(uriList.endsWith("\r\n") && uriList.count('\n') == 1, uriList.constData());
        const QUrl url = QUrl::fromEncoded(uriList.trimmed());
        QVERIFY2(url.isLocalFile(), uriList.constData());
        const QString file = url.toLocalFile();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("図 1.png"));
        const std::optional<QByteArray> inFile = pngPixels(file);
        QVERIFY(inFile);
        QCOMPARE(firstDifference(expected, *inFile), QString());
        QVERIFY2(ownerOnly(QFileInfo(file).path()), qPrintable(file));
        QVERIFY2(ownerOnly(QFileInfo(QFileInfo(file).path()).path()), qPrintable(file));
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
    }

    // The same drag onto the numbered-save window saves there, as it always has.
    void dropOnTheNumberedSaveWindowStillSaves()
    {
        MainForm->Image1->Picture().Assign(patternBitmap(64, 48));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        NumberSave->Show();
        NumberSave->NumFName->setText(QStringLiteral("name"));
        const QString folder = NumberSave->DirectoryListBox1->Directory();
        std::optional<QPoint> from, to;
        QTRY_VERIFY_WITH_TIMEOUT((to = shownAt(NumberSave->Image1, NumberSave->windowTitle())).has_value(), 5000);
        QTRY_VERIFY((from = shownAt(child->Image1, QStringLiteral("q_snap"))).has_value());

        FileDialogSeen seen;
        confirmNextFileDialog(&seen);
        DragAsked target(NumberSave->Image1);
        PointerDrag drag(*from, *to, [&target] { return target.asked(); });
        QTRY_VERIFY_WITH_TIMEOUT(drag.finished(), 20000);
        QVERIFY2(drag.answered(), "the drag did not reach the numbered-save window");
        QTRY_VERIFY_WITH_TIMEOUT(seen.found, 10000);
        const QString path = folder + QStringLiteral("/name00.bmp");
        QCOMPARE(seen.nameBoxText, path);
        QTRY_VERIFY(QFileInfo(path).isFile());
        QCOMPARE(NumberSave->NumFNo->EditText(), QStringLiteral("01"));
        QCOMPARE(child->Label1->text(), QStringLiteral("2"));
    }
};

QSNAP_TEST_MAIN(SwayDragOutTest)
#include "SwayDragOutTest.moc"
