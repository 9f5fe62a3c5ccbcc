/*
 * Drives a running KWin over the session bus and reads back what it reports. Listing and moving
 * windows goes through runKWinScript, which loads a small script into KWin and waits for it to
 * call back into this process. Picks and interactive captures pair a pending D-Bus call with a
 * simulated press, always in the same order: send the call, syncWithKWin, then pressAt.
 * Screenshots come back as metadata in the reply and rows in a pipe, both handled by capture.
 * Failures come back as empty or false results, not as exceptions.
 */
#include "KWinReference.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTest>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>

#include <functional>

#include <unistd.h>

namespace qsnap::test {

namespace {

// What a test script sends back with callDBus.
class ScriptAnswer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qsnap.test.ScriptAnswer")

public:
    // Unset until the script answers, so the waiting code can tell no answer from an answer with
    // empty text.
    std::optional<QString> text;

public Q_SLOTS:
    Q_SCRIPTABLE void Take(const QString &json) { text = json; }
};

} // namespace

// The value comes back through a temporary object on the bus: register it, load and run the
// script, wait for Take, then unload and unregister. `body` has to call answer() itself; one that
// doesn't costs the full wait and gives a null document.
QJsonDocument runKWinScript(const QString &body)
{
    static int runs = 0;
    // A new number for each run keeps both the script's name in KWin and the object path distinct:
    // the first run is kwin_pick_test_1, listening at /test/kwin_pick_test_1.
    const QString name = QStringLiteral("kwin_pick_test_%1").arg(++runs);
    const QString path = QStringLiteral("/test/") + name;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScriptAnswer answer;
    if (!bus.registerObject(path, &answer, QDBusConnection::ExportScriptableSlots))
        return {};
    // KWin gets only the file's name, and QTemporaryFile deletes the file when it goes out of
    // scope, so it has to live until the script has been loaded and run. The address, path and
    // body are filled in by a single arg call, so a percent sign followed by a digit inside `body`
    // is left as it is.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("kwin-test-XXXXXX.js")));
    // `windows` and `activeWindow` by the names KWin 6 gives them and KWin 5 gave clients.
    const QString text = QStringLiteral("function answer(value) { callDBus(\"%1\", \"%2\", "
                                        "\"org.qsnap.test.ScriptAnswer\", \"Take\", JSON.stringify(value)); }\n"
                                        "var windows = workspace.windowList ? workspace.windowList() "
                                        ": workspace.clientList();\n"
                                        "var activeWindow = \"activeWindow\" in workspace ? workspace.activeWindow "
                                        ": workspace.activeClient;\n%3")
                             .arg(bus.baseService(), path, body);
    QJsonDocument result;
    // Without the flush the text could still sit in this process's buffer when KWin opens the file
    // by name.
    if (file.open() && file.write(text.toUtf8()) > 0 && file.flush()) {
        const auto call = [&](const QString &object, const QString &interface, const QString &method,
                              const QVariantList &arguments) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), object, interface, method);
            message.setArguments(arguments);
            return bus.call(message);
        };
        const QDBusMessage loaded = call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                         QStringLiteral("loadScript"), {file.fileName(), name});
        const int id = loaded.arguments().value(0, -1).toInt();
        if (id >= 0) {
            // KWin 6 puts the script under /Scripting, KWin 5 at the top.
            const QString kwin6 = QStringLiteral("/Scripting/Script%1").arg(id);
            // Only an unknown object leads to the second path. Any other error goes on to the wait
            // below, which then runs out.
            if (call(kwin6, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {}).errorName()
                == u"org.freedesktop.DBus.Error.UnknownObject")
                call(QStringLiteral("/%1").arg(id), QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
            // The wait has to run the event loop, because the script's call to Take is delivered
            // through it; a plain sleep would never see the answer.
            if (QTest::qWaitFor([&] { return answer.text.has_value(); }, 10000))
                result = QJsonDocument::fromJson(answer.text->toUtf8());
            // Done after a timeout too, so a script that never answered doesn't stay loaded in
            // KWin for later runs.
            call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"),
                 {name});
        }
    }
    bus.unregisterObject(path);
    return result;
}

std::vector<KWinClient> windowsOf(qint64 pid)
{
    const QJsonDocument found = runKWinScript(QStringLiteral(R"(
        var found = [];
        for (var i = 0; i < windows.length; ++i) {
            var w = windows[i];
            if (w.pid !== %1)
                continue;
            var f = w.frameGeometry;
            found.push({uuid: String(w.internalId), caption: w.caption, x: f.x, y: f.y, width: f.width,
                        height: f.height, minimized: w.minimized, active: w === activeWindow});
        }
        answer(found);
    )").arg(pid));
    std::vector<KWinClient> windows;
    // A null document has an empty array, so a script that failed looks the same as a process
    // without windows.
    for (const QJsonValue &value : found.array()) {
        const QJsonObject window = value.toObject();
        // toAlignedRect rounds outwards to whole pixels: x 10.5 with width 100 spans 10.5 to 110.5
        // and becomes x 10, width 101.
        windows.push_back({window[u"uuid"].toString(), window[u"caption"].toString(),
                           QRectF(window[u"x"].toDouble(), window[u"y"].toDouble(), window[u"width"].toDouble(),
                                  window[u"height"].toDouble())
                               .toAlignedRect(),
                           window[u"minimized"].toBool(), window[u"active"].toBool()});
    }
    return windows;
}

bool setFrame(const QString &uuid, QRect frame)
{
    // The uuid is compared as text, so it must be spelled as KWin's String(internalId) gives it,
    // which is the form windowsOf returns.
    const QJsonDocument moved = runKWinScript(QStringLiteral(R"(
        var done = false;
        for (var i = 0; i < windows.length; ++i) {
            if (String(windows[i].internalId) !== "%1")
                continue;
            windows[i].frameGeometry = {x: %2, y: %3, width: %4, height: %5};
            done = true;
        }
        answer({done: done});
    )").arg(uuid).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    // True means the script found the window and assigned the frame, not that the client has
    // already resized. A script that gave no answer also ends up as false here.
    return moved.object().value(u"done").toBool();
}

bool pressAt(QPoint at, const QString &button)
{
    // One pointer for the whole run, as a mouse plugged in before the test. It runs
    // until this process ends: its input closes then, and it exits.
    static QProcess *const pointer = [] {
        auto *process = new QProcess;
        // The helper's error output shows up in the test's own, while its standard output stays
        // reserved for the answers read below.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(QSNAP_FAKE_POINTER), {});
        process->waitForStarted();
        return process;
    }();
    // The helper is started once only, so if it failed to start or has exited, every later press
    // fails here at once.
    if (pointer->state() != QProcess::Running)
        return false;
    // One request is one line, such as "120 45 left", and is answered by one line.
    pointer->write(QStringLiteral("%1 %2 %3\n").arg(at.x()).arg(at.y()).arg(button).toLatin1());
    // waitForReadyRead also pushes out the request just written, as no event loop runs here to do
    // it. The bound applies to each wait for more output.
    while (!pointer->canReadLine())
        if (!pointer->waitForReadyRead(Generous))
            return false;
    return pointer->readLine() == "done\n";
}

void syncWithKWin()
{
    // A method of KWin's own, not Peer.Ping: QtDBus answers Ping in its bus thread,
    // possibly before KWin's main thread has run the call queued before it. Calls to
    // KWin's objects reach that thread in the order they were sent, so once this one
    // is answered, the pick or capture sent earlier is waiting for the press.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
        QStringLiteral("currentDesktop")));
}

std::optional<KWinWindow> windowAt(QPoint at)
{
    // Has to be asynchronous: KWin replies only once the user has picked, and the press that does
    // so is sent further down by this same thread.
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                       QStringLiteral("org.kde.KWin"), QStringLiteral("queryWindowInfo")),
        Generous);
    syncWithKWin();
    if (!pressAt(at))
        return std::nullopt;
    QDBusPendingReply<QVariantMap> reply = call;
    reply.waitForFinished();
    // Covers a pick that was called off as well as one that ran past the time limit.
    if (reply.isError())
        return std::nullopt;
    const QVariantMap info = reply.value();
    const QRectF frame(info.value(QStringLiteral("x")).toDouble(), info.value(QStringLiteral("y")).toDouble(),
                       info.value(QStringLiteral("width")).toDouble(), info.value(QStringLiteral("height")).toDouble());
    return KWinWindow{info.value(QStringLiteral("uuid")).toString(), frame.toAlignedRect()};
}

namespace {

// An empty errorName means success. Otherwise it holds the D-Bus error name, or one of the local
// words "pipe", "press" and "short read" for a step that failed on this side.
struct Capture {
    QString errorName;
    QImage image;
};

// Sends a ScreenShot2 capture with `arguments` and the writing end of a pipe; `whileWaiting`
// runs once KWin has the call (a press, for the interactive capture). The rows are read
// from the pipe straight into a QImage.
Capture capture(const QString &method, QVariantList arguments, const std::function<bool()> &whileWaiting = {})
{
    int ends[2];
    if (pipe(ends) != 0)
        return {QStringLiteral("pipe"), {}};
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), method);
    arguments << QVariantMap{{QStringLiteral("native-resolution"), true}, {QStringLiteral("include-decoration"), true}}
              << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
    message.setArguments(arguments);
    // QDBusUnixFileDescriptor made its own duplicate of the descriptor, so closing this one
    // doesn't affect the end that is sent.
    close(ends[1]);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, Generous);
    QFile pipe;
    // AutoCloseHandle hands the reading end to the QFile, which closes it on every return below.
    pipe.open(ends[0], QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    if (whileWaiting) {
        syncWithKWin();
        if (!whileWaiting())
            return {QStringLiteral("press"), {}};
    }
    call.waitForFinished();
    const QDBusMessage reply = call.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {reply.errorName(), {}};
    const QVariantMap metadata = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = metadata.value(QStringLiteral("width")).toInt();
    const int height = metadata.value(QStringLiteral("height")).toInt();
    const int stride = metadata.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(metadata.value(QStringLiteral("format")).toInt());
    // Blocking reads: KWin writes every row right after its reply.
    QByteArray bytes;
    // The length comes from the reply, not from the end of the pipe: a stride of 400 and a height
    // of 50 make 20000 bytes. Each read asks only for what is still missing, so it doesn't wait
    // for bytes beyond the picture. The cast comes before the multiplication so that a large
    // picture isn't computed in int.
    while (bytes.size() < qsizetype(stride) * height) {
        const QByteArray chunk = pipe.read(qsizetype(stride) * height - bytes.size());
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() != qsizetype(stride) * height)
        return {QStringLiteral("short read"), {}};
    const QImage image(reinterpret_cast<const uchar *>(bytes.constData()), width, height, stride, format);
    return {QString(), image.convertToFormat(QImage::Format_RGB32)};
}

Capture captureArea(QRect area)
{
    // The casts fix the D-Bus types of the arguments, two signed and two unsigned integers. The
    // position may be negative, the size may not.
    return capture(QStringLiteral("CaptureArea"),
                   {qint32(area.x()), qint32(area.y()), quint32(area.width()), quint32(area.height())});
}

} // namespace

bool compositesWithoutOpenGL()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                       QStringLiteral("org.kde.KWin"), QStringLiteral("supportInformation")));
    // A reply without this text gives false, and so does a call that brought back no report.
    return reply.arguments().value(0).toString().contains(u"Compositing Type: QPainter");
}

bool screenShotsAllowed()
{
    // One pixel is enough to go through the whole exchange. Any failure counts as not allowed, a
    // broken pipe read included, not just a refusal by KWin.
    return captureArea(QRect(0, 0, 1, 1)).errorName.isEmpty();
}

QImage capturedArea(QRect area)
{
    return captureArea(area).image;
}

QImage capturedInteractively(QPoint at, const std::function<void()> &beforePress)
{
    // By the time this lambda runs, capture has already synced with KWin, so a clock started in
    // beforePress leaves out the sending of the request. A failed press ends the capture early and
    // gives a null image.
    return capture(QStringLiteral("CaptureInteractive"), {quint32(0)}, [&] {
               if (beforePress)
                   beforePress();
               return pressAt(at);
           }).image;
}

} // namespace qsnap::test

#include "KWinReference.moc"
