/*
 * Drives a running sway from a test by starting command-line tools and reading their output.
 * Window queries fetch a fresh layout tree, walk it recursively and convert sway's rectangles to
 * layout coordinates, so no answer is cached between calls. Waiting is done by polling such
 * queries against a deadline. The pointer and the sample window are child processes: the first
 * takes one line per command and must answer before the next is sent, the second is followed
 * through the tree by its title.
 */
#include "SwaySession.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>


namespace qsnap::test {

namespace {

constexpr int WaitMs = 5000;

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// The time it takes itself is not cut short.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = WaitMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect[u"x"].toInt(), rect[u"y"].toInt(), rect[u"width"].toInt(), rect[u"height"].toInt());
}

// When swaymsg fails this is an empty object: swayWindow then finds nothing, swayLayout is an
// empty rectangle and swayScale is 1.
QJsonObject swayTree()
{
    return QJsonDocument::fromJson(
               runTool(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")})
                   .value_or(QByteArray()))
        .object();
}

// Every node of the tree, depth first.
void forEachNode(const QJsonObject &node, const std::function<void(const QJsonObject &)> &visit)
{
    visit(node);
    for (const char16_t *children : {u"nodes", u"floating_nodes"})
        for (const QJsonValue &child : node[children].toArray())
            forEachNode(child.toObject(), visit);
}

std::optional<QJsonObject> firstOutput()
{
    std::optional<QJsonObject> output;
    forEachNode(swayTree(), [&output](const QJsonObject &node) {
        // Names starting with two underscores, such as "__i3", are sway's internal outputs that
        // hold the scratchpad and show nothing on a screen.
        if (!output && node[u"type"].toString() == u"output" && !node[u"name"].toString().startsWith(u"__"))
            output = node;
    });
    return output;
}

} // namespace

std::optional<SwayWindow> swayWindow(const QString &title)
{
    std::optional<SwayWindow> found;
    forEachNode(swayTree(), [&](const QJsonObject &node) {
        // Only nodes with a pid are program windows; the first exact title match wins, so titles
        // must be unique within a session.
        if (found || !node.contains(u"pid") || node[u"name"].toString() != title)
            return;
        // A floating window's title bar sits right above its rectangle.
        const QRect rect = rectOf(node[u"rect"]);
        const int title = rectOf(node[u"deco_rect"]).height();
        // The client rectangle is relative to rect. With rect (0, 20, 500x780), a title bar 20
        // high and window_rect (2, 0, 496x778), the frame is (0, 0, 500x800) and the client (2,
        // 20, 496x778).
        found = SwayWindow{node[u"id"].toInteger(), rect.adjusted(0, -title, 0, 0),
                           rectOf(node[u"window_rect"]).translated(rect.topLeft())};
    });
    return found;
}

QRect swayLayout()
{
    return rectOf(swayTree()[u"rect"]);
}

double swayScale()
{
    return firstOutput().value_or(QJsonObject())[u"scale"].toDouble(1);
}

std::optional<QByteArray> grimRgb(QRect rect)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference.png"));
    const QString geometry = QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    if (!runTool(QStringLiteral("grim"), {QStringLiteral("-g"), geometry, path}))
        return std::nullopt;
    return runTool(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
}

std::optional<uint32_t> grimPixel(QPoint point)
{
    const std::optional<QByteArray> rgb = grimRgb(QRect(point, QSize(1, 1)));
    // On a scaled output one logical point gives several pixels; only the first is used.
    if (!rgb || rgb->size() < 3)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uint8_t *>(rgb->constData());
    return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
}

bool waitForPixelChange(QPoint point, uint32_t was, int timeoutMs)
{
    // A failed grab counts as the old colour, so it is retried rather than taken for a change.
    return waitFor([&] { return grimPixel(point).value_or(was) != was; }, timeoutMs);
}

bool escapeUntil(const std::function<bool()> &answered)
{
    return waitFor(
        [&] {
            // Asked before each key, so no further Escape goes out once the answer is there.
            if (answered())
                return true;
            runTool(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Escape")});
            QTest::qWait(100);
            return answered();
        },
        10000);
}

Pointer::Pointer()
{
    process_.start(QString::fromLocal8Bit(QSNAP_VIRTUAL_POINTER), {});
    ready_ = process_.waitForReadyRead(WaitMs) && process_.readLine().trimmed() == "ready";
}

Pointer::~Pointer()
{
    // End of input is what makes the client leave its loop and remove its device; killing is the
    // fallback.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000))
        process_.kill();
}

bool Pointer::send(const QByteArray &line)
{
    // The client prints nothing to its output for a command it does not know, so such a line ends
    // in the timeout below.
    process_.write(line + '\n');
    // The virtual-pointer client answers once the compositor has the event.
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(WaitMs))
            return false;
    return process_.readLine().trimmed() == "ok";
}

void Pointer::moveTo(QPoint point)
{
    const QRect layout = swayLayout();
    // The client takes unsigned positions counted from the layout's corner. With a layout starting
    // at (100, 0), point (150, 40) is sent as 50 40.
    const QPoint at = point - layout.topLeft();
    QVERIFY(send(QStringLiteral("move %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(layout.width()).arg(layout.height()).toLatin1()));
}

void Pointer::press(int button)
{
    QVERIFY(send("press " + QByteArray::number(button)));
}

void Pointer::release(int button)
{
    QVERIFY(send("release " + QByteArray::number(button)));
}

void Pointer::click(QPoint point, int button)
{
    // Press and release carry no position, so the move has to come first.
    moveTo(point);
    press(button);
    release(button);
}

SampleWindow::SampleWindow(const QString &title, QSize size, QPoint origin) : title_(title)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    process_.setProcessEnvironment(environment);
    process_.start(QString::fromLocal8Bit(QSNAP_SAMPLE_WINDOW),
                   {title, QString::number(size.width()), QString::number(size.height())});
    // Without a window in the tree, window_ stays empty and shown() is false.
    if (!waitFor([this] { return swayWindow(title_).has_value(); }))
        return;
    const QString move = QStringLiteral("[con_id=%1] move absolute position %2 %3").arg(swayWindow(title_)->id).arg(origin.x()).arg(origin.y());
    runTool(QStringLiteral("swaymsg"), {move});
    // Placed, and painted: red in the top-left quarter.
    const bool painted = waitFor([&] {
        // Read anew on each try, since the move takes effect later. A failed grab compares unequal
        // to red and so counts as not painted yet.
        const std::optional<SwayWindow> now = swayWindow(title_);
        return now && now->frame.topLeft() == origin && grimPixel(now->client.topLeft() + QPoint(2, 2)) == 0xFF0000u;
    });
    if (painted)
        window_ = swayWindow(title_);
}

SampleWindow::~SampleWindow()
{
    process_.kill();
    // Killing only sends the signal; waiting makes sure the process has ended.
    process_.waitForFinished();
}

SwayWindow SampleWindow::place() const
{
    // A window that is gone gives id 0 and empty rectangles.
    return swayWindow(title_).value_or(SwayWindow{});
}

} // namespace qsnap::test
