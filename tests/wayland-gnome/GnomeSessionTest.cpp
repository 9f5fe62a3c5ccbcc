// The GNOME test kit against a real headless GNOME Shell (scripts/gnomesession.sh
// --unsafe): the shell's screenshots read other programs' native Wayland and XWayland
// windows exactly, and presses and keys from the remote desktop input reach a window
// at the point asked.
#include "GnomeInput.h"
#include "GnomeReference.h"
#include "RunTool.h"
#include "ShownPicture.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QTest>

using namespace qsnap::test;

namespace {

using Kind = SampleWindow::Kind;

// gnome_press_client on the screen at `origin`, and the lines it reports.
class PressClient {
public:
    PressClient(const QString &title, Kind kind, QPoint origin) : title_(title), kind_(kind)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           kind == Kind::X11 ? QStringLiteral("xcb") : QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromLocal8Bit(QSNAP_PRESS_CLIENT), {title, QStringLiteral("240"), QStringLiteral("160")});
        shown_ = placeWindow(title_, origin,
                             [](const GnomeWindow &now) { return screenPixel(now.client.center()) == 0x2E8B57u; });
        if (!shown_) {
            const std::optional<GnomeWindow> now = gnomeWindow(title_);
            qWarning("%s: the shell has it %s at (%d, %d) %dx%d, its middle shows %06x", qPrintable(title_),
                     now ? "" : "nowhere, last", now ? now->frame.x() : 0, now ? now->frame.y() : 0,
                     now ? now->frame.width() : 0, now ? now->frame.height() : 0,
                     now ? screenPixel(now->client.center()).value_or(0) : 0);
        }
    }
    ~PressClient() { endWindowProgram(process_, title_); }
    bool shown() const { return shown_; }
    GnomeWindow place() const { return gnomeWindow(title_).value_or(GnomeWindow{}); }
    // The next press or key reported, split into words; empty when none came.
    QStringList next()
    {
        if (!QTest::qWaitFor([this] { readReported(); return !reported_.isEmpty(); }, Generous))
            return {};
        return reported_.takeFirst();
    }

    // A click at `at`, pressed once the window has the pointer there: mutter may hand a
    // press that follows a move at once to the surface the pointer left. A native
    // client says where it has the pointer, as it comes over it or moves over it: the
    // move may come as either, since mutter may take the pointer as still over a window
    // it has moved away from under it (it leaves no window then), and merges the moves
    // to the corner and back. For an X client, XWayland's pointer is at `at` (Qt reports
    // an X window's enter only once).
    bool click(GnomeInput &input, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        if (!input.moveTo(at))
            return false;
        const QPoint inWindow = at - place().client.topLeft();
        const bool entered = kind_ == Kind::X11
                                 ? QTest::qWaitFor([&] { return xPointer() == at; }, Generous)
                                 : QTest::qWaitFor([&] { readReported(); return pointer_ == inWindow; }, Generous);
        return entered && input.press(button) && input.release(button);
    }

private:
    // Takes in the lines reported so far: where the window has the pointer, and the
    // presses and keys, split into words.
    void readReported()
    {
        while (process_.canReadLine()) {
            const QStringList line = QString::fromUtf8(process_.readLine()).simplified().split(u' ');
            if (line.value(0) == u"pointer")
                pointer_ = QPoint(line.value(1).toInt(), line.value(2).toInt());
            else if (line.value(0) == u"leave")
                pointer_.reset();
            else
                reported_ << line;
        }
    }

    // Where XWayland has the pointer, as xdotool reads it.
    static std::optional<QPoint> xPointer()
    {
        const std::optional<QByteArray> location =
            runTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
        if (!location)
            return std::nullopt;
        QPoint at;
        for (const QByteArray &line : location->split('\n')) {
            if (line.startsWith("X="))
                at.setX(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                at.setY(line.mid(2).toInt());
        }
        return at;
    }

    QString title_;
    Kind kind_;
    QProcess process_;
    bool shown_ = false;
    std::optional<QPoint> pointer_;
    QList<QStringList> reported_;
};

} // namespace

class GnomeSessionTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<GnomeInput> input_;

private slots:
    void initTestCase()
    {
        for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "DBUS_SYSTEM_BUS_ADDRESS"})
            QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
        QCOMPARE(qgetenv("XDG_CURRENT_DESKTOP"), QByteArray("GNOME"));
        QCOMPARE(qgetenv("XDG_SESSION_TYPE"), QByteArray("wayland"));
        const QSize screen = screenSize();
        QVERIFY2(!screen.isEmpty(), "the shell evaluates nothing: is it in unsafe mode?");
        input_ = std::make_unique<GnomeInput>(screen);
        QVERIFY2(input_->ready(), qPrintable(input_->error()));
    }

    // The session starts on the desktop, not in the overview: nothing lies over the
    // screen's middle but the background.
    void startsOnTheDesktop()
    {
        const std::optional<QJsonValue> overview = evalInShell(QStringLiteral("Main.overview.visible"));
        QVERIFY(overview.has_value());
        QCOMPARE(overview->toBool(), false);
    }

    void referenceReadsWindows_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wayland") << Kind::Wayland << QSize(300, 200);
        QTest::newRow("xwayland") << Kind::X11 << QSize(301, 199);
    }
    // The shell's screenshot of each window's inside is what the program paints, pixel
    // for pixel, at the place the shell reports.
    void referenceReadsWindows()
    {
        QFETCH(Kind, kind);
        QFETCH(QSize, size);
        const QPoint origin(230, 170);
        SampleWindow window(QStringLiteral("sample %1").arg(QTest::currentDataTag()), size, kind, origin);
        QVERIFY(window.shown());
        const GnomeWindow place = window.place();
        QCOMPARE(place.x11, kind == Kind::X11);
        QCOMPARE(place.client.size(), size);
        // Mutter draws a title bar above X clients only.
        if (kind == Kind::X11)
            QVERIFY2(place.client.top() > place.frame.top(), "no title bar above the X client");
        else
            QCOMPARE(place.client, place.frame);
        const QString wrong = pictureDifference(screenArea(place.client), QPoint(), SampleWindow::content(size));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // One row beyond the window: the background, no longer the window's blue.
        QVERIFY(screenPixel(place.client.bottomLeft() + QPoint(0, 1)) != 0x336699u);
    }

    void pressReachesThePoint_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("wayland left, inside") << Kind::Wayland << Qt::LeftButton << QPoint(37, 51);
        QTest::newRow("wayland right, first pixel") << Kind::Wayland << Qt::RightButton << QPoint(0, 0);
        QTest::newRow("wayland middle, last pixel") << Kind::Wayland << Qt::MiddleButton << QPoint(239, 159);
        QTest::newRow("xwayland left, inside") << Kind::X11 << Qt::LeftButton << QPoint(37, 51);
        QTest::newRow("xwayland right, first pixel") << Kind::X11 << Qt::RightButton << QPoint(0, 0);
        QTest::newRow("xwayland middle, last pixel") << Kind::X11 << Qt::MiddleButton << QPoint(239, 159);
    }
    // A press at a point of the screen arrives at that point of the window under it,
    // with its button; an X client sees it at that point of the screen too.
    void pressReachesThePoint()
    {
        QFETCH(Kind, kind);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, offset);
        PressClient client(QStringLiteral("presses %1").arg(QTest::currentDataTag()), kind, QPoint(410, 330));
        QVERIFY(client.shown());
        const QPoint at = client.place().client.topLeft() + offset;
        QVERIFY2(client.click(*input_, at, button), qPrintable(input_->error()));
        const QStringList line = client.next();
        QCOMPARE(line.value(0), QStringLiteral("press"));
        QCOMPARE(line.value(1).toInt(), int(button));
        QCOMPARE(QPoint(line.value(2).toInt(), line.value(3).toInt()), offset);
        if (kind == Kind::X11)
            QCOMPARE(QPoint(line.value(4).toInt(), line.value(5).toInt()), at);
    }

    void keysReachTheFocusedWindow_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("wayland") << Kind::Wayland;
        QTest::newRow("xwayland") << Kind::X11;
    }
    // After a click gives it the focus, a window gets each key sent, the first one too.
    void keysReachTheFocusedWindow()
    {
        QFETCH(Kind, kind);
        PressClient client(QStringLiteral("keys %1").arg(QTest::currentDataTag()), kind, QPoint(600, 400));
        QVERIFY(client.shown());
        QVERIFY(client.click(*input_, client.place().client.center()));
        QCOMPARE(client.next().value(0), QStringLiteral("press"));
        QVERIFY(QTest::qWaitFor([&] { return client.place().focused; }, Generous));
        QVERIFY(input_->key(0x61)); // XK_a
        QCOMPARE(client.next(), QStringList({QStringLiteral("key"), QString::number(Qt::Key_A)}));
        QVERIFY(input_->key(0xff1b)); // XK_Escape
        QCOMPARE(client.next(), QStringList({QStringLiteral("key"), QString::number(Qt::Key_Escape)}));
    }
};

QTEST_MAIN(GnomeSessionTest)
#include "GnomeSessionTest.moc"
