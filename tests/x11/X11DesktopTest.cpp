// The X11 desktop services against a real X server with a real window manager.
#include "ForeignClient.h"
#include "PixelCompare.h"
#include "PressRecorder.h"
#include "TestApplication.h"
#include "codec/ByteSink.h"
#include "codec/Exceptions.h"
#include "codec/PictureCodecs.h"
#include "desktop/x11/ScreenReader.h"
#include "desktop/x11/WindowTree.h"
#include "desktop/x11/X11Desktop.h"

#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <xcb/damage.h>

#include <cstdlib>

using qsnap::test::ForeignClient;
using Kind = ForeignClient::Kind;

using qsnap::test::PressRecorder;

namespace {

// A bound for failures only: every wait below ends at the event it waits for, however
// loaded the machine.
constexpr int Generous = 60000;

// Whether anything drew on a window, its children included, between mark() and
// drawnSinceMark(), as the server's DAMAGE extension reports every drawing.
class DrawingWatch {
public:
    explicit DrawingWatch(xcb_window_t window) : connection_(xcb_connect(nullptr, nullptr))
    {
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (xcb_connection_has_error(connection_) || !damage || !damage->present)
            return;
        eventBase_ = damage->first_event;
        std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        damage_ = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    ~DrawingWatch() { xcb_disconnect(connection_); }
    DrawingWatch(const DrawingWatch &) = delete;
    DrawingWatch &operator=(const DrawingWatch &) = delete;

    bool valid() const { return damage_ != 0 && !xcb_connection_has_error(connection_); }
    void mark() { drawnSinceMark(); }
    bool drawnSinceMark()
    {
        // The server reports each drawing it has done before it answers this.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        bool drawn = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
            drawn = drawn || (event->response_type & 0x7F) == eventBase_ + XCB_DAMAGE_NOTIFY;
            std::free(event);
        }
        return drawn;
    }

private:
    xcb_connection_t *connection_;
    uint8_t eventBase_ = 0;
    xcb_damage_damage_t damage_ = 0;
};

// Whether rows of R, G, B hold a pixel of xlogo's dark red foreground.
bool showsDarkRed(const QByteArray &rgb)
{
    for (qsizetype i = 0; i + 2 < rgb.size(); i += 3)
        if (uint8_t(rgb[i]) >= 0x70 && uint8_t(rgb[i + 1]) < 0x20 && uint8_t(rgb[i + 2]) < 0x20)
            return true;
    return false;
}

// What the screen shows inside `rect`, as xwd reads the root window: rows of R, G, B.
std::optional<QByteArray> xwdScreenPixels(QRect rect)
{
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("screen.xwd"));
    if (!qsnap::test::runTool(QStringLiteral("xwd"),
                              {QStringLiteral("-silent"), QStringLiteral("-root"), QStringLiteral("-out"), dump}))
        return std::nullopt;
    const QString area = QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
    auto pixels = qsnap::test::runTool(QStringLiteral("convert"),
                                       {QStringLiteral("xwd:") + dump, QStringLiteral("-crop"), area,
                                        QStringLiteral("+repage"), QStringLiteral("-depth"), QStringLiteral("8"),
                                        QStringLiteral("rgb:-")});
    if (!pixels || pixels->size() != qsizetype(rect.width()) * rect.height() * 3)
        return std::nullopt;
    return pixels;
}

void click(QPoint at, int button)
{
    QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                  QStringLiteral("click"), QString::number(button)}));
}

QString xprop(WId window, const QString &property)
{
    return QString::fromUtf8(
        qsnap::test::runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property})
            .value_or(QByteArray()));
}

QString xwininfo(WId window)
{
    return QString::fromUtf8(
        qsnap::test::runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
            .value_or(QByteArray()));
}

} // namespace

class X11DesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qsnap::X11Desktop> desktop;
    std::unique_ptr<ForeignClient> foreign;
    // The pick's two parts, over the foreign client's connection.
    std::unique_ptr<qsnap::x11::WindowTree> tree;
    std::unique_ptr<qsnap::x11::ScreenReader> reader;

    qsnap::WindowHandle windowAt(QPoint point) const
    {
        const auto found = tree->windowAt(point);
        return found ? found->window : 0;
    }

    // The name the window manager gives itself (EWMH).
    QString windowManagerName() const
    {
        const QString check = xprop(foreign->root(), QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
        const QString name = xprop(check.section(u'#', 1).trimmed().toULong(nullptr, 16), QStringLiteral("_NET_WM_NAME"));
        return name.section(u'"', 1, 1);
    }

    // Where the window is with its frame, as the server has it.
    QRect frameRect(QWidget &window) const
    {
        return qsnap::test::xwininfoOuterRect(foreign->topLevelOf(xcb_window_t(window.winId()))).value_or(QRect());
    }

    std::optional<QRect> outerRect(xcb_window_t window) const
    {
        const auto location = tree->locate(window);
        return location ? std::optional<QRect>(location->outer) : std::nullopt;
    }

    // A framed client with a white child of border 3 at (30, 40), both viewable.
    bool showClientWithChild(xcb_window_t &client, xcb_window_t &child)
    {
        client = foreign->create(Kind::TopLevel, QRect(300, 250, 240, 160), 0x336699);
        child = foreign->create(Kind::Child, QRect(30, 40, 50, 20), 0xFFFFFF, client, 3);
        foreign->map(child);
        return foreign->waitViewable(child);
    }

    // Moves the pointer to `at` and picks the window there as a press would; it must be
    // `expected`, and its grab what the screen shows inside its outer rectangle, as xwd
    // reads the screen (not `xwd -id`, which blacks out what lies outside a shaped
    // window). A window that draws itself anew as the pointer enters (a button lights
    // up) is compared once xwd has seen the same picture just before our read and just
    // after it.
    void pickAndCompare(QPoint at, xcb_window_t expected)
    {
        QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                                  QString::number(at.y())}));
        const qsnap::WindowHandle picked = desktop->PickedWindow();
        QCOMPARE(picked, qsnap::WindowHandle(expected));
        const std::optional<QRect> rect = qsnap::test::xwininfoOuterRect(expected);
        QVERIFY(rect);
        qsnap::codec::Bitmap grabbed;
        std::optional<QByteArray> before;
        std::optional<QByteArray> after;
        QVERIFY2(QTest::qWaitFor([&] {
            before = xwdScreenPixels(*rect);
            grabbed = desktop->GrabWindow(picked);
            after = xwdScreenPixels(*rect);
            return before && after && *before == *after;
        }, 60000), "the window never held still across a read");
        QCOMPARE(QSize(grabbed.width, grabbed.height), rect->size());
        QCOMPARE(qsnap::test::firstDifference(grabbed, *after), QString());
    }

    // The viewable windows with an X border below `top` that a press at their middle
    // picks, in the order of the tree.
    std::vector<xcb_window_t> borderedWindowsPickedAtTheirMiddle(xcb_window_t top)
    {
        using qsnap::x11::fetch;
        xcb_connection_t *connection = foreign->connection();
        std::vector<xcb_window_t> picked;
        std::vector<xcb_window_t> level{top};
        while (!level.empty()) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t window : level) {
                const auto tree = fetch(xcb_query_tree_reply, connection, xcb_query_tree(connection, window));
                const auto geometry = fetch(xcb_get_geometry_reply, connection, xcb_get_geometry(connection, window));
                const auto attributes =
                    fetch(xcb_get_window_attributes_reply, connection, xcb_get_window_attributes(connection, window));
                if (!tree || !geometry || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                    continue;
                if (geometry->border_width > 0
                    && windowAt(qsnap::test::xwininfoOuterRect(window)->center()) == window)
                    picked.push_back(window);
                const xcb_window_t *children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
            level = std::move(next);
        }
        return picked;
    }

private slots:
    void initTestCase()
    {
        desktop = std::make_unique<qsnap::X11Desktop>();
        foreign = std::make_unique<ForeignClient>();
        tree = std::make_unique<qsnap::x11::WindowTree>(foreign->connection(), foreign->root());
        reader = std::make_unique<qsnap::x11::ScreenReader>(foreign->connection(),
                                                            qsnap::x11::defaultScreen(foreign->connection()));
    }

    // The pick reads where the pointer is: the window under it, wherever it was moved.
    void pickFollowsThePointer()
    {
        const xcb_window_t left = foreign->create(Kind::OverrideRedirect, QRect(60, 60, 40, 40), 0xFF0000);
        const xcb_window_t right = foreign->create(Kind::OverrideRedirect, QRect(160, 60, 40, 40), 0x0000FF);
        for (const auto &[at, expected] : {std::pair{QPoint(80, 77), left}, std::pair{QPoint(183, 61), right}}) {
            QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                                      QString::number(at.y())}));
            QCOMPARE(desktop->PickedWindow(), qsnap::WindowHandle(expected));
        }
        foreign->destroy(left);
        foreign->destroy(right);
    }

    void windowFromPoint_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the client's top-left corner
        QTest::addColumn<QString>("expected");
        QTest::newRow("title bar") << QPoint(150, -8) << "frame";
        QTest::newRow("client surface") << QPoint(250, 150) << "client";
        QTest::newRow("child") << QPoint(25, 25) << "child";
        QTest::newRow("grandchild") << QPoint(35, 35) << "grandchild";
        QTest::newRow("under an unmapped child") << QPoint(160, 30) << "client";
        QTest::newRow("under an input-only child") << QPoint(160, 120) << "client";
        QTest::newRow("child's border") << QPoint(21, 21) << "child";
    }

    void windowFromPoint()
    {
        QFETCH(QPoint, offset);
        QFETCH(QString, expected);
        const xcb_window_t client = foreign->create(Kind::TopLevel, QRect(200, 200, 300, 200), 0x808080);
        const xcb_window_t child = foreign->create(Kind::Child, QRect(20, 20, 100, 80), 0x00FF00, client, 2);
        const xcb_window_t grandchild = foreign->create(Kind::Child, QRect(10, 10, 30, 30), 0x0000FF, child);
        const xcb_window_t unmapped = foreign->create(Kind::Child, QRect(150, 20, 100, 60), 0xFF0000, client);
        const xcb_window_t inputOnly = foreign->create(Kind::InputOnlyChild, QRect(150, 100, 100, 60), 0, client);
        foreign->map(child);
        foreign->map(grandchild);
        foreign->map(inputOnly);
        QVERIFY(foreign->waitViewable(grandchild));
        Q_UNUSED(unmapped);

        const QRect clientRect = *qsnap::test::xwininfoOuterRect(client);
        const std::map<QString, xcb_window_t> windows = {
            {"frame", foreign->topLevelOf(client)}, {"client", client}, {"child", child}, {"grandchild", grandchild}};
        QVERIFY(windows.at("frame") != client); // the window manager framed it
        const QPoint at = clientRect.topLeft() + offset;
        const auto found = tree->windowAt(at);
        QVERIFY(found);
        QCOMPARE(found->window, windows.at(expected));
        // Where the walk found the window is where the window is: the pick prepares
        // the grab by it.
        QCOMPARE(found->location.outer, *qsnap::test::xwininfoOuterRect(found->window));
        QCOMPARE(found->location.topLevel, expected == u"frame");
        foreign->destroy(client);
    }

    void windowFromPointOverBareRoot()
    {
        const QRect screen = foreign->screenRect();
        QCOMPARE(windowAt(screen.bottomRight() - QPoint(1, 1)), qsnap::WindowHandle(0));
    }

    void windowRect_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("frame") << "frame";
        QTest::newRow("client") << "client";
        QTest::newRow("child with a border") << "child";
    }

    void windowRect()
    {
        QFETCH(QString, which);
        xcb_window_t client = 0;
        xcb_window_t child = 0;
        QVERIFY(showClientWithChild(client, child));
        const xcb_window_t window =
            which == "frame" ? foreign->topLevelOf(client) : which == "client" ? client : child;
        const std::optional<QRect> expected = qsnap::test::xwininfoOuterRect(window);
        QVERIFY(expected);
        QCOMPARE(outerRect(window), expected);
        if (which == "child")
            QCOMPARE(*expected, QRect(outerRect(client)->topLeft() + QPoint(30, 40), QSize(56, 26)));
        foreign->destroy(client);
    }

    void windowRectOfVanishedWindow()
    {
        const xcb_window_t window = foreign->create(Kind::OverrideRedirect, QRect(10, 10, 20, 20), 0xFF00FF);
        QVERIFY(outerRect(window));
        foreign->destroy(window);
        QCOMPARE(outerRect(window), std::nullopt);
        QCOMPARE(outerRect(0), std::nullopt);
    }

    void readScreenOffScreen_data()
    {
        QTest::addColumn<QRect>("rect");
        const QRect screen = ForeignClient().screenRect();
        QTest::newRow("above and left") << QRect(-10, -7, 30, 30);
        QTest::newRow("below and right") << QRect(screen.right() - 19, screen.bottom() - 12, 40, 40);
        QTest::newRow("wider than the screen") << QRect(-5, 5, screen.width() + 10, 20);
        QTest::newRow("wholly off") << QRect(-100, -100, 50, 50);
    }

    // Two coloured windows in the corners; whatever lies off the screen reads black.
    void readScreenOffScreen()
    {
        QFETCH(QRect, rect);
        const QRect screen = foreign->screenRect();
        const QRect red(0, 0, 40, 40);
        const QRect blue(screen.right() - 39, screen.bottom() - 39, 40, 40);
        const xcb_window_t redWindow = foreign->create(Kind::OverrideRedirect, red, 0xFF0000);
        const xcb_window_t blueWindow = foreign->create(Kind::OverrideRedirect, blue, 0x0000FF);

        const qsnap::codec::Bitmap bitmap = reader->read(rect);
        QCOMPARE(QSize(bitmap.width, bitmap.height), rect.size());
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                const QPoint at = rect.topLeft() + QPoint(x, y);
                const uint32_t expected = !screen.contains(at) ? 0x000000
                                          : red.contains(at)    ? 0xFF0000
                                          : blue.contains(at)   ? 0x0000FF
                                                                : qsnap::test::pixelRgb(bitmap, x, y);
                if (qsnap::test::pixelRgb(bitmap, x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                         .arg(at.x()).arg(at.y())
                                         .arg(qsnap::test::pixelRgb(bitmap, x, y), 6, 16, QLatin1Char('0'))
                                         .arg(expected, 6, 16, QLatin1Char('0'))));
            }
        }
        foreign->destroy(redWindow);
        foreign->destroy(blueWindow);
    }

    void readScreenFillsUnusedByte_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::newRow("on the screen") << QRect(100, 100, 40, 30);
        QTest::newRow("partly off the screen") << QRect(-10, 60, 40, 30);
    }

    // The server keeps whatever a client puts in the byte above a depth-24 pixel. In
    // memory the grab holds 0xFF there, black off the screen included, so that it is
    // painted opaque on a surface with alpha; its BMP file holds 0 there, as some
    // readers take that byte for alpha.
    void readScreenFillsUnusedByte()
    {
        QFETCH(QRect, rect);
        const QRect screen = foreign->screenRect();
        const xcb_window_t window = foreign->create(Kind::OverrideRedirect, rect, 0xAB00FF00);
        const qsnap::codec::Bitmap bitmap = reader->read(rect);
        foreign->destroy(window);
        QCOMPARE(QSize(bitmap.width, bitmap.height), rect.size());
        if (bitmap.bitsPerPixel != 32)
            QSKIP("no byte above the colour at this depth");
        qsnap::codec::VectorSink file;
        qsnap::codec::writeBmp(bitmap, file);
        const size_t pixelOffset = file.buffer.size() - size_t(bitmap.width) * size_t(bitmap.height) * 4;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                const bool shown = screen.contains(rect.topLeft() + QPoint(x, y));
                const uint32_t rgb = qsnap::test::pixelRgb(bitmap, x, y);
                const uint32_t unused = bitmap.row(y)[x * 4 + 3];
                // Rows go into the file bottom-up.
                const uint32_t written = file.buffer[pixelOffset + (size_t(bitmap.height - 1 - y) * size_t(bitmap.width) + size_t(x)) * 4 + 3];
                if (rgb != (shown ? 0x00FF00u : 0u) || unused != 0xFF || written != 0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3 with %4 above it, %5 in the file")
                                         .arg(x).arg(y).arg(rgb, 6, 16, QLatin1Char('0')).arg(unused, 2, 16, QLatin1Char('0'))
                                         .arg(written, 2, 16, QLatin1Char('0'))));
            }
    }

    // Reads go through shared memory exactly when the server offers MIT-SHM.
    void sharedMemoryAsOffered()
    {
        const auto extensions =
            qsnap::test::runTool(QStringLiteral("xdpyinfo"), {QStringLiteral("-queryExtensions")});
        QVERIFY(extensions);
        QCOMPARE(reader->sharesMemory(), extensions->contains("MIT-SHM"));
    }

    void readScreenRefusesHugeRect()
    {
        QVERIFY_THROWS_EXCEPTION(qsnap::EOutOfResources, reader->read(QRect(0, 0, 65535, 65535)));
        QVERIFY_THROWS_EXCEPTION(qsnap::EOutOfResources, reader->read(QRect(0, 0, 1 << 30, 2)));
    }

    void readScreenMatchesXwd_data()
    {
        QTest::addColumn<bool>("frame");
        QTest::addColumn<QPoint>("at");             // the client's requested position
        QTest::addColumn<QList<int>>("monitors"); // those the window shows on, where it matters
        QTest::newRow("client") << false << QPoint(420, 320) << QList<int>();
        QTest::newRow("frame with title bar") << true << QPoint(420, 320) << QList<int>();
        // Where the session has several monitors: on the last one, and across the
        // edge between the first two.
        const QList<QScreen *> monitors = QGuiApplication::screens();
        if (monitors.size() < 2)
            return;
        const QPoint onLast = monitors.last()->geometry().topLeft() + QPoint(150, 200);
        const QPoint across(monitors.at(0)->geometry().right() - 110, 200);
        const QList<int> last{int(monitors.size()) - 1};
        QTest::newRow("client on the last monitor") << false << onLast << last;
        QTest::newRow("frame on the last monitor") << true << onLast << last;
        QTest::newRow("client across two monitors") << false << across << QList<int>{0, 1};
        QTest::newRow("frame across two monitors") << true << across << QList<int>{0, 1};
    }

    // A real program's window, read by us and by xwd.
    void readScreenMatchesXwd()
    {
        QFETCH(bool, frame);
        QFETCH(QPoint, at);
        QFETCH(QList<int>, monitors);
        // A title of its own: the window of the previous row's xlogo may outlive it a moment.
        const QString title = QStringLiteral("xlogo-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QProcess xlogo;
        xlogo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("220x160+%1+%2").arg(at.x()).arg(at.y()),
                                              QStringLiteral("-render"), QStringLiteral("-fg"), QStringLiteral("darkred"),
                                              QStringLiteral("-title"), title});
        QVERIFY(xlogo.waitForStarted());
        const auto found = qsnap::test::runTool(QStringLiteral("xdotool"),
                                                {QStringLiteral("search"), QStringLiteral("--sync"),
                                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                 QLatin1Char('^') + title + QLatin1Char('$')});
        QVERIFY(found);
        const xcb_window_t client = found->trimmed().split('\n').first().toUInt();
        const xcb_window_t window = frame ? foreign->topLevelOf(client) : client;
        const std::optional<QRect> rect = outerRect(window);
        QVERIFY(rect);
        if (!monitors.isEmpty()) {
            QList<int> shownOn;
            for (int i = 0; i < QGuiApplication::screens().size(); ++i)
                if (QGuiApplication::screens().at(i)->geometry().intersects(*rect))
                    shownOn << i;
            QCOMPARE(shownOn, monitors);
        }

        // xlogo draws after it is mapped, and again whenever it is exposed: the reads are
        // compared once it has drawn its logo and nothing drew on the window between
        // the start of ours and the end of xwd's.
        DrawingWatch drawing(window);
        QVERIFY(drawing.valid());
        qsnap::codec::Bitmap bitmap;
        std::optional<QByteArray> reference;
        QVERIFY2(QTest::qWaitFor([&] {
            drawing.mark();
            bitmap = reader->read(*rect);
            reference = qsnap::test::xwdPixels(window, rect->width(), rect->height());
            return reference && !drawing.drawnSinceMark() && showsDarkRed(*reference);
        }, Generous), "xlogo never showed its logo between two reads");
        QCOMPARE(qsnap::test::firstDifference(bitmap, *reference), QString());
        xlogo.kill();
        xlogo.waitForFinished();
    }

    void grabAfterPause_data()
    {
        QTest::addColumn<QSize>("after");
        QTest::newRow("same size") << QSize(240, 160);
        QTest::newRow("grown") << QSize(330, 210);
        QTest::newRow("shrunk") << QSize(150, 90);
    }

    // The window is picked at the press and its bitmap made during the pause: one
    // resized in between is still read whole, as xwd shows it.
    void grabAfterPause()
    {
        QFETCH(QSize, after);
        xcb_window_t client = 0;
        xcb_window_t child = 0;
        QVERIFY(showClientWithChild(client, child));
        const QPoint inside = qsnap::test::xwininfoOuterRect(client)->topLeft() + QPoint(120, 100);
        QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"),
                                                                  QString::number(inside.x()),
                                                                  QString::number(inside.y())}));
        const qsnap::WindowHandle picked = desktop->PickedWindow();
        QCOMPARE(picked, client);

        QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"),
                                     {QStringLiteral("windowsize"), QString::number(client),
                                      QString::number(after.width()), QString::number(after.height())}));
        QTRY_COMPARE_WITH_TIMEOUT(qsnap::test::xwininfoOuterRect(client)->size(), after, Generous);
        const qsnap::codec::Bitmap grabbed = desktop->GrabWindow(picked);
        QCOMPARE(QSize(grabbed.width, grabbed.height), after);
        const auto reference = qsnap::test::xwdPixels(client, after.width(), after.height());
        QVERIFY(reference);
        QCOMPARE(qsnap::test::firstDifference(grabbed, *reference), QString());
        foreign->destroy(client);
    }

    void pickReadsWhatXwdShows_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the client's top-left corner
        QTest::addColumn<QString>("expected");
        QTest::newRow("title bar") << QPoint(120, -8) << "frame";
        QTest::newRow("client") << QPoint(200, 140) << "client";
        QTest::newRow("borderless child") << QPoint(150, 55) << "borderless";
        QTest::newRow("inside a bordered child") << QPoint(70, 58) << "bordered";
        QTest::newRow("on a child's border") << QPoint(31, 41) << "bordered";
        QTest::newRow("borderless child of a bordered one") << QPoint(40, 50) << "inner";
    }

    // The picture of a picked window is what xwd shows of it: its outer rectangle,
    // border included, read from the border's corner.
    void pickReadsWhatXwdShows()
    {
        QFETCH(QPoint, offset);
        QFETCH(QString, expected);
        const xcb_window_t client = foreign->create(Kind::TopLevel, QRect(300, 250, 240, 160), 0x336699);
        const xcb_window_t bordered = foreign->create(Kind::Child, QRect(30, 40, 50, 20), 0xFFFFFF, client, 3);
        const xcb_window_t inner = foreign->create(Kind::Child, QRect(5, 5, 12, 8), 0xCC0000, bordered);
        const xcb_window_t borderless = foreign->create(Kind::Child, QRect(120, 40, 60, 30), 0x00AA00, client);
        for (const xcb_window_t window : {bordered, inner, borderless})
            foreign->map(window);
        QVERIFY(foreign->waitViewable(inner) && foreign->waitViewable(borderless));
        const std::map<QString, xcb_window_t> windows = {{"frame", foreign->topLevelOf(client)}, {"client", client},
                                                         {"bordered", bordered}, {"inner", inner},
                                                         {"borderless", borderless}};
        pickAndCompare(qsnap::test::xwininfoOuterRect(client)->topLeft() + offset, windows.at(expected));
        foreign->destroy(client);
    }

    void pickReadsWhatXwdShowsOfRealPrograms_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("windowClass");
        // Athena widgets: each button is a window with an X border of its own.
        QTest::newRow("xmessage") << QStringList{"xmessage", "-geometry", "+320+280", "-buttons", "Okay,Cancel",
                                                 "a bordered button"}
                                  << "Xmessage";
        QTest::newRow("xcalc") << QStringList{"xcalc", "-geometry", "+320+200"} << "XCalc";
    }

    // Bordered windows of a real program, picked by a press at their middle. xmessage's
    // buttons are also shaped (ovals): the screen around the oval is part of the picture.
    void pickReadsWhatXwdShowsOfRealPrograms()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, windowClass);
        QProcess program;
        program.start(command.first(), command.mid(1));
        QVERIFY(program.waitForStarted());
        const auto found = qsnap::test::runTool(
            QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--class"), QLatin1Char('^') + windowClass + QLatin1Char('$')});
        QVERIFY(found);
        const xcb_window_t client = found->trimmed().split('\n').first().toUInt();
        const std::vector<xcb_window_t> bordered = borderedWindowsPickedAtTheirMiddle(client);
        QVERIFY(!bordered.empty());
        // The first, one from the middle and the last: each read of the screen takes a while.
        size_t previous = bordered.size();
        for (const size_t i : {size_t(0), bordered.size() / 2, bordered.size() - 1}) {
            if (i == previous)
                continue;
            previous = i;
            const xcb_window_t window = bordered[i];
            pickAndCompare(qsnap::test::xwininfoOuterRect(window)->center(), window);
            if (QTest::currentTestFailed())
                break;
        }
        program.kill();
        program.waitForFinished();
    }

    void captureDeliversEveryPress_data()
    {
        QTest::addColumn<int>("xButton");
        QTest::addColumn<Qt::MouseButton>("expected");
        QTest::newRow("left") << 1 << Qt::LeftButton;
        QTest::newRow("middle") << 2 << Qt::MiddleButton;
        QTest::newRow("right") << 3 << Qt::RightButton;
    }

    // Presses go to the capturing window, not to the window under the cursor, until
    // the capture is released.
    void captureDeliversEveryPress()
    {
        QFETCH(int, xButton);
        QFETCH(Qt::MouseButton, expected);
        const QRect targetRect(600, 600, 100, 100);
        const xcb_window_t target = foreign->create(Kind::OverrideRedirect, targetRect, 0x00FFFF);
        PressRecorder recorder;
        recorder.setGeometry(50, 50, 200, 100);
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder, Generous));

        desktop->SetCapture(&recorder);
        click(targetRect.center(), xButton);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.buttons.size(), 1, Generous);
        QCOMPARE(recorder.buttons.first(), expected);
        QCOMPARE(recorder.globalPositions.first(), targetRect.center());
        // A wheel step is no press; the capture stays and takes the next one.
        click(targetRect.center(), 4);
        click(targetRect.center() + QPoint(5, 5), xButton);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.buttons.size(), 2, Generous);
        QCOMPARE(recorder.buttons.last(), expected);
        QCOMPARE(foreign->pressesOn(target), 0);

        desktop->ReleaseCapture();
        QVERIFY(foreign->grabPointer());
        foreign->ungrabPointer();
        click(targetRect.center(), xButton);
        QTRY_COMPARE_WITH_TIMEOUT(foreign->pressesOn(target), 1, Generous);
        QCOMPARE(recorder.buttons.size(), 2);
        foreign->destroy(target);
    }

    // Escape while the pointer is captured goes to the capturing window, wherever the
    // focus is, and only while captured: afterwards another program may take the key.
    void captureTakesEscape()
    {
        PressRecorder recorder;
        recorder.setGeometry(50, 50, 200, 100);
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        const xcb_window_t focus = foreign->create(Kind::TopLevel, QRect(400, 300, 120, 80), 0x808000);
        QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                                 QString::number(focus)}));
        desktop->SetCapture(&recorder);
        QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(QTest::qWaitFor([&] { return !recorder.keys.isEmpty(); }));
        desktop->ReleaseCapture();
        QCOMPARE(recorder.keys, QList<int>{Qt::Key_Escape});

        // The keyboard's Escape, as the server maps it (evdev and Xvfb's own map: 9).
        xcb_connection_t *other = foreign->connection();
        const bool taken = !qsnap::x11::XcbReply<xcb_generic_error_t>(xcb_request_check(
            other, xcb_grab_key_checked(other, 0, foreign->root(), 0, 9, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        QVERIFY2(taken, "Escape is still grabbed after the capture was released");
        xcb_ungrab_key(other, 9, foreign->root(), 0);
        foreign->sync();
        QCOMPARE(recorder.buttons.size(), 0);
        foreign->destroy(focus);
    }

    // Another program holds the pointer: the capture fails with a message, and the
    // application is not left minimised.
    void captureRefused()
    {
        QWidget main;
        main.setGeometry(60, 60, 200, 120);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, Generous));
        QVERIFY(foreign->grabPointer());
        desktop->ShowApplicationMinimized();
        try {
            desktop->SetCapture(&main);
            QFAIL("the capture succeeded while another client held the pointer");
        } catch (const qsnap::Exception &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("マウスを捕捉できません。ほかのプログラムがマウスを使っています"));
        }
        foreign->ungrabPointer();
        QTRY_VERIFY_WITH_TIMEOUT(main.isVisible() && !main.isMinimized(), Generous);
        QVERIFY(QTest::qWaitForWindowExposed(&main, Generous));
    }

    void minimizeAndRestore_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    // Every visible window leaves the screen and comes back where and as it was: at the
    // place the window manager last gave it (the user's move included), in its state,
    // and one that stays on top still on top of the others; the main window is
    // activated. A window manager places a window shown anew as it likes unless told.
    void minimizeAndRestore()
    {
        QFETCH(bool, maximized);
        const bool managed = foreign->windowManagerRunning();
        if (maximized && !managed)
            QSKIP("only a window manager maximises a window");
        QWidget main;
        main.setWindowTitle(QStringLiteral("main"));
        main.resize(300, 200);
        QWidget onTop(&main, Qt::Window | Qt::WindowStaysOnTopHint);
        onTop.setWindowTitle(QStringLiteral("on top"));
        onTop.setGeometry(400, 40, 200, 100);
        QWidget hidden;
        main.show();
        onTop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, Generous));
        QVERIFY(QTest::qWaitForWindowExposed(&onTop, Generous));
        // Moved by the window manager, as when the user drags the title bar: Qt is
        // only told where the window went.
        QVERIFY(qsnap::test::runTool(QStringLiteral("xdotool"),
                                     {QStringLiteral("windowmove"), QStringLiteral("--sync"),
                                      QString::number(main.winId()), QStringLiteral("69"), QStringLiteral("107")}));
        QTRY_COMPARE_WITH_TIMEOUT(main.geometry().topLeft(), QPoint(69, 107), Generous);
        const QRect normalFrame = frameRect(main);
        if (maximized) {
            main.showMaximized();
            QTRY_VERIFY_WITH_TIMEOUT(frameRect(main) != normalFrame, Generous);
        }
        const QRect mainFrame = frameRect(main);
        const QRect onTopFrame = frameRect(onTop);

        const auto offScreen = [](QWidget &window) {
            return !window.isVisible() && xwininfo(window.winId()).contains(QStringLiteral("IsUnMapped"));
        };
        desktop->SetCapture(&main);
        desktop->ShowApplicationMinimized();
        desktop->ShowApplicationMinimized(); // arming twice changes nothing
        QTRY_VERIFY_WITH_TIMEOUT(offScreen(main), Generous);
        QTRY_VERIFY_WITH_TIMEOUT(offScreen(onTop), Generous);

        desktop->ReleaseCapture();
        desktop->ShowApplicationDefault();
        QVERIFY(QTest::qWaitForWindowExposed(&main, Generous));
        QVERIFY(QTest::qWaitForWindowExposed(&onTop, Generous));
        QTRY_COMPARE_WITH_TIMEOUT(frameRect(main), mainFrame, Generous);
        QTRY_COMPARE_WITH_TIMEOUT(frameRect(onTop), onTopFrame, Generous);
        QCOMPARE(main.isMaximized(), maximized);
        QVERIFY(!hidden.isVisible());
        if (managed) {
            QTRY_VERIFY_WITH_TIMEOUT(xprop(main.winId(), QStringLiteral("WM_STATE")).contains(QStringLiteral("Normal")),
                                     Generous);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, Generous);
            QVERIFY2(xprop(onTop.winId(), QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
                     "the window that stays on top came back without _NET_WM_STATE_ABOVE");
            QVERIFY2(foreign->stackedAbove(xcb_window_t(onTop.winId()), xcb_window_t(main.winId())),
                     "the window that stays on top came back below the main window");
        }
        // Made normal again, a maximised window goes back to where it was before. fluxbox
        // 1.3 keeps the maximised size as the normal one of any window mapped maximised,
        // whatever size the window had (a plain Qt window hidden and shown so does too).
        if (maximized && windowManagerName() != u"Fluxbox") {
            main.showNormal();
            QTRY_COMPARE_WITH_TIMEOUT(frameRect(main), normalFrame, Generous);
        }
    }
};

QSNAP_TEST_MAIN(X11DesktopTest)
#include "X11DesktopTest.moc"
