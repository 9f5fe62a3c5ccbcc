// Reading sway's layout tree and the boxes a press chooses among, on trees of the
// shapes sway 1.7 answers get_tree with; a request to a sway that never finishes its
// answer.
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "desktop/wayland/SwayIpc.h"
#include "desktop/wayland/SwayTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace qsnap;
using namespace qsnap::sway;

namespace {

QJsonObject rect(int x, int y, int width, int height)
{
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// A view as sway describes it: `frame` is where sway places it (title bar
// included), with a 2-pixel border and, for a normal border, a 20-pixel title bar
// whose rectangle is relative to the workspace at (0, 0).
QJsonObject view(int id, QRect frame, bool titleBar = true, QJsonObject extra = {})
{
    const int title = titleBar ? 20 : 0;
    const int border = titleBar ? 2 : 0;
    QJsonObject node{{"type", "con"},
                     {"id", id},
                     {"pid", 1000 + id},
                     {"visible", true},
                     {"fullscreen_mode", 0},
                     {"rect", rect(frame.x(), frame.y() + title, frame.width(), frame.height() - title)},
                     {"deco_rect", titleBar ? rect(frame.x(), frame.y(), frame.width(), title) : rect(0, 0, 0, 0)},
                     {"window_rect", rect(border, 0, frame.width() - 2 * border, frame.height() - title - border)},
                     {"nodes", QJsonArray()},
                     {"floating_nodes", QJsonArray()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        node[it.key()] = it.value();
    return node;
}

// One output of 1000 x 800 at `scale`, its workspace holding `tiled` and `floating`.
QJsonDocument tree(QJsonArray tiled, QJsonArray floating = {}, double scale = 1)
{
    const QJsonObject workspace{{"type", "workspace"}, {"rect", rect(0, 0, 1000, 800)}, {"layout", "splith"},
                                {"nodes", tiled}, {"floating_nodes", floating}};
    const QJsonObject output{{"type", "output"}, {"name", "HEADLESS-1"}, {"rect", rect(0, 0, 1000, 800)},
                             {"scale", scale}, {"nodes", QJsonArray{workspace}}};
    const QJsonObject scratchpad{{"type", "output"}, {"name", "__i3"}, {"rect", rect(0, 0, 1000, 800)},
                                 {"nodes", QJsonArray()}};
    return QJsonDocument(QJsonObject{{"type", "root"}, {"rect", rect(0, 0, 1000, 800)},
                                     {"nodes", QJsonArray{scratchpad, output}}});
}

// What slurp answers for a press at `point`: the smallest box holding it, the later
// one of equal size; 0 when none does.
WindowHandle slurpChoice(const std::vector<PickBox> &boxes, QPoint point)
{
    const PickBox *chosen = nullptr;
    for (const PickBox &box : boxes) {
        if (!box.rect.contains(point))
            continue;
        const auto area = [](QRect r) { return qint64(r.width()) * r.height(); };
        if (!chosen || area(box.rect) <= area(chosen->rect))
            chosen = &box;
    }
    return chosen ? chosen->window : 0;
}

} // namespace

class SwayTreeTest : public QObject {
    Q_OBJECT

private slots:
    void viewsAndOutputs()
    {
        const Tree parsed = parseTree(tree({view(4, QRect(0, 0, 500, 800)),
                                            view(5, QRect(500, 0, 500, 800), true, {{"visible", false}})},
                                           {}, 2));
        QCOMPARE(parsed.outputs, std::vector<QRect>{QRect(0, 0, 1000, 800)});
        QCOMPARE(parsed.views.size(), size_t(1));
        const View &shown = parsed.views.front();
        QCOMPARE(shown.id, 4);
        QCOMPARE(shown.frame, QRect(0, 0, 500, 800));
        QCOMPARE(shown.client, QRect(2, 20, 496, 778));
        QCOMPARE(shown.scale, 2.0);
        QCOMPARE(parsed.view(4), &shown);
        QCOMPARE(parsed.view(5), nullptr);
    }

    // A title bar's rectangle is relative to where sway places the parent: here a
    // split container whose own title bar is above it.
    void titleBarInsideASplitContainer()
    {
        QJsonObject split = view(7, QRect(0, 0, 1000, 800));
        split.remove("pid");
        split["layout"] = "splitv";
        QJsonObject lower = view(8, QRect(0, 420, 1000, 380));
        // Relative to the container's place, (0, 0) with its title bar.
        lower["deco_rect"] = rect(0, 420, 1000, 20);
        split["nodes"] = QJsonArray{view(9, QRect(0, 20, 1000, 400)), lower};
        const Tree parsed = parseTree(tree({split}));
        QCOMPARE(parsed.view(8)->frame, QRect(0, 420, 1000, 380));
    }

    void stackingOrder()
    {
        const Tree parsed = parseTree(tree({view(1, QRect(0, 0, 1000, 800))},
                                           {view(2, QRect(100, 100, 300, 200)), view(3, QRect(150, 150, 300, 200))}));
        QCOMPARE(parsed.views.size(), size_t(3));
        QCOMPARE(parsed.views[0].id, 1);
        QCOMPARE(parsed.views[1].id, 2);
        QCOMPARE(parsed.views[2].id, 3);
        const Tree fullscreen = parseTree(tree({view(1, QRect(0, 0, 1000, 800), false, {{"fullscreen_mode", 1}})},
                                               {view(2, QRect(100, 100, 300, 200))}));
        QCOMPARE(fullscreen.views.back().id, 1);
    }

    void handles()
    {
        for (const bool frame : {false, true}) {
            const WindowHandle handle = handleOf(12345, frame);
            QVERIFY(handle != 0);
            QCOMPARE(viewIdOf(handle), 12345);
            QCOMPARE(isFrame(handle), frame);
        }
    }

    void pressChoosesTheWindowShownThere_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<WindowHandle>("expected");
        // View 1 tiled on the left half; view 2 floating, larger than view 1's client,
        // over part of it; view 3 tiled on the right, without decorations.
        QTest::newRow("title bar") << QPoint(50, 5) << handleOf(1, true);
        QTest::newRow("left border") << QPoint(0, 300) << handleOf(1, true);
        QTest::newRow("inside") << QPoint(50, 300) << handleOf(1, false);
        QTest::newRow("floating window's client over a smaller one") << QPoint(300, 150) << handleOf(2, false);
        QTest::newRow("floating window's title bar") << QPoint(300, 105) << handleOf(2, true);
        QTest::newRow("window below, beside the floating one") << QPoint(150, 600) << handleOf(1, false);
        QTest::newRow("window below, its border below the floating one") << QPoint(499, 700) << handleOf(1, true);
        QTest::newRow("no decorations: the client") << QPoint(800, 400) << handleOf(3, false);
        QTest::newRow("q_snap's own window leaving: the desktop") << QPoint(900, 900 - 150) << WindowHandle(0);
    }

    void pressChoosesTheWindowShownThere()
    {
        QFETCH(QPoint, point);
        QFETCH(WindowHandle, expected);
        QJsonObject own = view(4, QRect(850, 700, 100, 100));
        own["pid"] = 4242;
        const Tree parsed = parseTree(
            tree({view(1, QRect(0, 0, 500, 800)), view(3, QRect(500, 0, 500, 700), false)},
                 {view(2, QRect(200, 100, 600, 500)), own}));
        QCOMPARE(slurpChoice(pickBoxes(parsed, 4242), point), expected);
    }

    // A fullscreen window is as large as its output's desktop box and still wins.
    void fullscreenWindowWinsOverTheDesktop()
    {
        const Tree parsed =
            parseTree(tree({view(1, QRect(0, 0, 1000, 800), false, {{"fullscreen_mode", 1}})}));
        QCOMPARE(slurpChoice(pickBoxes(parsed, 0), QPoint(500, 400)), handleOf(1, false));
    }

    // A sway that sends its answer a byte at a time and never finishes it: the request
    // gives up with the reason rather than holding q_snap's user-interface thread, each
    // byte arriving well within any wait for the next one.
    void answerThatNeverEndsGivesUp()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("sway.sock")));
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(server >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QVERIFY(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0);
        QVERIFY(::listen(server, 1) == 0);
        // i3-ipc, then a length no answer reaches and the type of get_tree.
        const uint32_t lengthAndType[] = {1000000, uint32_t(Request::GetTree)};
        const QByteArray header = QByteArray("i3-ipc") + QByteArray(reinterpret_cast<const char *>(lengthAndType), 8);
        std::thread dripper([&] {
            const int client = ::accept(server, nullptr, nullptr);
            // Until q_snap hangs up, which makes the next send fail.
            for (qsizetype i = 0; client >= 0; ++i) {
                const char byte = i < header.size() ? header[i] : ' ';
                if (::send(client, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(client);
        });
        const QByteArray previous = qgetenv("SWAYSOCK");
        qputenv("SWAYSOCK", path);
        QString failure;
        try {
            request(Request::GetTree);
        } catch (const Exception &error) {
            failure = QString::fromStdString(error.what());
        }
        qputenv("SWAYSOCK", previous);
        // Ends an accept() still waiting, should the request not have connected.
        ::shutdown(server, SHUT_RDWR);
        dripper.join();
        ::close(server);
        QVERIFY2(failure.contains(QStringLiteral("応答がありません")), qPrintable(failure));
    }
};

QSNAP_TEST_MAIN(SwayTreeTest)
#include "SwayTreeTest.moc"
