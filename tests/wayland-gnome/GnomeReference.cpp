/*
 * Lets the tests ask a running GNOME Shell over the session bus what is on the screen, and steer
 * windows there. Window lists, moves and closes are JavaScript evaluated inside the shell, with
 * JSON coming back; pixels come from the shell's screenshot service through a temporary file. The
 * window functions find their window by its title, so a test needs titles that differ. Nothing is
 * cached between calls: each question takes a new look, and the waiting functions repeat it until
 * it holds or Generous runs out. The sample window builds on all of this: a separate program with
 * a known picture, placed, looked up and closed through the shell.
 */
#include "GnomeReference.h"

#include "RunTool.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace qsnap::test {

namespace {

// Blocks until the shell answers or Generous runs out. A failure comes back as an error message
// rather than a reply, so callers check the type before they read the arguments.
QDBusMessage callShell(const QString &object, const QString &interface, const QString &method,
                       const QVariantList &arguments, const QString &service = QStringLiteral("org.gnome.Shell"))
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, object, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, Generous);
}

// Reads [x, y, width, height]. Elements that are absent read as 0, so a value that is no array
// gives an empty rectangle.
QRect rectOf(const QJsonValue &value)
{
    const QJsonArray rect = value.toArray();
    return QRect(rect.at(0).toInt(), rect.at(1).toInt(), rect.at(2).toInt(), rect.at(3).toInt());
}

} // namespace

// The shell writes the picture to a file in a directory that goes when this returns, so the image
// is loaded whole before that. An empty area or a failed call gives a null image.
QImage screenArea(QRect area)
{
    QTemporaryDir dir;
    if (!dir.isValid() || area.isEmpty())
        return {};
    const QString file = dir.filePath(QStringLiteral("area.png"));
    // The false asks for no flash, which would otherwise light up the very screen being compared.
    const QDBusMessage reply = callShell(
        QStringLiteral("/org/gnome/Shell/Screenshot"), QStringLiteral("org.gnome.Shell.Screenshot"),
        QStringLiteral("ScreenshotArea"), {area.x(), area.y(), area.width(), area.height(), false, file},
        QStringLiteral("org.gnome.Shell.Screenshot"));
    // The reply carries whether it worked, then the name of the file written; that name is read,
    // not the one asked for.
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
        return {};
    const QImage image(reply.arguments().value(1).toString());
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
}

std::optional<QRgb> screenPixel(QPoint point)
{
    const QImage pixel = screenArea(QRect(point, QSize(1, 1)));
    if (pixel.isNull())
        return std::nullopt;
    // An RGB32 pixel reads with its alpha bits set: red is 0xFFFF0000. Masked it is 0xFF0000, the
    // form callers compare with.
    return pixel.pixel(0, 0) & 0xFFFFFF;
}

// Gives nullopt when the call fails, when the shell reports no success, or when its text is not
// JSON. An empty text becomes "[]", whose element 0 is an undefined value that toBool() reads as
// false and toArray() as empty.
std::optional<QJsonValue> evalInShell(const QString &expression)
{
    const QDBusMessage reply = callShell(QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.gnome.Shell"),
                                         QStringLiteral("Eval"), {expression});
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
        return std::nullopt;
    // The shell hands back JSON text: a value wrapped in an array to read it whole.
    const QJsonDocument document = QJsonDocument::fromJson("[" + reply.arguments().value(1).toString().toUtf8() + "]");
    if (!document.isArray())
        return std::nullopt;
    return document.array().at(0);
}

// A failed evaluation gives 0 by 0, which callers can test with isEmpty().
QSize screenSize()
{
    const QJsonArray size = evalInShell(QStringLiteral("[global.screen_width, global.screen_height]"))
                                .value_or(QJsonValue())
                                .toArray();
    return QSize(size.at(0).toInt(), size.at(1).toInt());
}

std::vector<GnomeWindow> gnomeWindows()
{
    // Mutter's own rectangles: the frame without shadows, the client inside its frame.
    const QJsonArray found = evalInShell(QStringLiteral(R"(
        global.get_window_actors().map(actor => actor.meta_window).map(window => {
            const frame = window.get_frame_rect();
            const client = window.frame_rect_to_client_rect(frame);
            return {
                title: window.get_title(), pid: window.get_pid(),
                x11: window.get_client_type() === 1, focused: window.has_focus(), shown: !window.is_hidden(),
                xid: window.get_client_type() === 1 ? parseInt(window.get_description(), 16) : 0,
                frame: [frame.x, frame.y, frame.width, frame.height],
                client: [client.x, client.y, client.width, client.height],
            };
        }))"))
                                 .value_or(QJsonValue())
                                 .toArray();
    std::vector<GnomeWindow> windows;
    for (const QJsonValue &value : found) {
        const QJsonObject object = value.toObject();
        // The braces fill GnomeWindow in the order its fields are declared, which differs from the
        // order in the script: xid comes before focused here. The xid is 0 for a Wayland window.
        windows.push_back({object[u"title"].toString(), object[u"pid"].toInteger(), object[u"x11"].toBool(),
                           quint32(object[u"xid"].toInteger()), object[u"focused"].toBool(), object[u"shown"].toBool(),
                           rectOf(object[u"frame"]), rectOf(object[u"client"])});
    }
    return windows;
}

// With two windows of one title, the first in the shell's list is taken.
std::optional<GnomeWindow> gnomeWindow(const QString &title)
{
    for (const GnomeWindow &window : gnomeWindows())
        if (window.title == title)
            return window;
    return std::nullopt;
}

// True means the window was found and told to move, not that it has arrived; placeWindow looks
// again for that.
bool moveWindow(const QString &title, QPoint origin)
{
    // Written as JSON, the title is also a JavaScript literal with its quotes and backslashes
    // escaped: portal sample becomes ["portal sample"], and the script takes element 0.
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact));
    const std::optional<QJsonValue> moved = evalInShell(QStringLiteral(R"(
        (() => {
            const window = global.get_window_actors().map(actor => actor.meta_window)
                .find(window => window.get_title() === %1[0]);
            if (!window)
                return false;
            window.move_frame(true, %2, %3);
            return true;
        })())")
                                                            .arg(quoted)
                                                            .arg(origin.x())
                                                            .arg(origin.y()));
    return moved && moved->toBool();
}

bool closeWindow(const QString &title)
{
    // Mutter may not yet have handled what an X client did last (the user-time window
    // Qt makes at a press), and mutter 43 acts on it unguarded: were the window gone by
    // then, the X error would end the shell. A new name, set now, is handled after all
    // of that: once the shell shows it, the window may go.
    QString name = title;
    if (const std::optional<GnomeWindow> window = gnomeWindow(title); window && window->x11) {
        name = title + QStringLiteral(" (closing)");
        // The format 8u stores the name as UTF-8 text.
        if (!runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->xid), QStringLiteral("-f"),
                                               QStringLiteral("_NET_WM_NAME"), QStringLiteral("8u"),
                                               QStringLiteral("-set"), QStringLiteral("_NET_WM_NAME"), name})
            || !QTest::qWaitFor([&] { return gnomeWindow(name).has_value(); }, Generous))
            return false;
    }
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
    // This only asks the window to close, as its close button does; the program acts on it in its
    // own time, hence the wait below. It goes by name, since an X11 window no longer has its old
    // title.
    evalInShell(QStringLiteral(R"(
        global.get_window_actors().map(actor => actor.meta_window)
            .filter(window => window.get_title() === %1[0])
            .forEach(window => window.delete(global.display.get_current_time_roundtrip())))")
                    .arg(quoted));
    return QTest::qWaitFor([&] { return !gnomeWindow(name).has_value(); }, Generous);
}

// Here origin is the frame's top left corner, not the client's. A pass that moves the window
// returns false, so painted is asked only in a later pass that finds the frame already at origin.
bool placeWindow(const QString &title, QPoint origin, const std::function<bool(const GnomeWindow &)> &painted)
{
    return QTest::qWaitFor(
        [&] {
            // Moved once shown: mutter 48 places a window as it shows it, wherever it
            // was moved before.
            const std::optional<GnomeWindow> now = gnomeWindow(title);
            if (!now || !now->shown)
                return false;
            if (now->frame.topLeft() != origin) {
                moveWindow(title, origin);
                return false;
            }
            return painted(*now);
        },
        Generous);
}

SampleWindow::SampleWindow(const QString &title, QSize size, Kind kind, QPoint origin) : title_(title)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), kind == Kind::X11 ? QStringLiteral("xcb") : QStringLiteral("wayland"));
    // Without Qt's own title bar a Wayland window is all content, so the client's top left pixel
    // is the red one looked for below.
    environment.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromLocal8Bit(QSNAP_SAMPLE_WINDOW),
                   {title, QString::number(size.width()), QString::number(size.height())});
    // Painted: red in the top-left quarter.
    shown_ = placeWindow(title_, origin,
                         [](const GnomeWindow &now) { return screenPixel(now.client.topLeft()) == 0xFF0000u; });
}

void endWindowProgram(QProcess &process, const QString &title)
{
    // A Qt program ends once its last window closes, perhaps already while the shell
    // was seen letting the window go (waitForFinished() is false for a process ended).
    if (closeWindow(title) && (process.state() == QProcess::NotRunning || process.waitForFinished(Generous)))
        return;
    qWarning("%s could not be closed through the shell: killed", qPrintable(title));
    // Waited for after the kill too, so that the QProcess is not destroyed while its program still
    // runs.
    process.kill();
    process.waitForFinished();
}

SampleWindow::~SampleWindow()
{
    endWindowProgram(process_, title_);
}

// Asked anew at each call, so a test can poll it for focus; a window that is gone gives a default
// GnomeWindow.
GnomeWindow SampleWindow::place() const
{
    return gnomeWindow(title_).value_or(GnomeWindow{});
}

// The picture expected of the sample program, to compare with the screen. At 300 by 200, red fills
// 150 by 100 from (0, 0), yellow the same size from (150, 100), and the blue ground shows in the
// other two quarters. The halves round down: at width 301 the last column stays blue.
QImage SampleWindow::content(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width(), h = size.height();
    painter.fillRect(image.rect(), QColor(0x33, 0x66, 0x99));
    painter.fillRect(QRect(0, 0, w / 2, h / 2), QColor(0xFF, 0x00, 0x00));
    painter.fillRect(QRect(w / 2, h / 2, w / 2, h / 2), QColor(0xFF, 0xFF, 0x00));
    return image;
}

} // namespace qsnap::test
