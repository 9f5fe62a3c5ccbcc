#include "KWinScript.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

namespace qsnap::kwin {

namespace {

const QString KWinService = QStringLiteral("org.kde.KWin");
const QString ScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// Loading, running and answering take KWin a few frames; a script that has not
// answered by then never will (KWin reports its errors only to its own log).
constexpr int AnswerTimeoutMs = 5000;

QDBusMessage scripting(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(KWinService, QStringLiteral("/Scripting"), ScriptingInterface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

Script::Script(QObject *owner, Done done) : QObject(owner), bus_(QDBusConnection::sessionBus()), done_(std::move(done))
{
    static int runs = 0;
    ++runs;
    const QString id = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(runs);
    path_ = QStringLiteral("/org/qsnap/KWinScript/") + id;
    plugin_ = QStringLiteral("q_snap_") + id;
    token_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    timeout_.setSingleShot(true);
    timeout_.callOnTimeout(this, [this] { finish(std::nullopt); });
}

Script::~Script()
{
    if (!finished_)
        bus_.unregisterObject(path_);
    if (loaded_)
        bus_.send(scripting(QStringLiteral("unloadScript"), {plugin_}));
}

void Script::run(QObject *owner, const QString &task, const QJsonObject &arguments, Done done)
{
    auto *script = new Script(owner, std::move(done));
    // From the event loop, so that `done` never runs inside this call.
    QMetaObject::invokeMethod(script, [script, task, arguments] { script->start(task, arguments); },
                              Qt::QueuedConnection);
}

void Script::start(const QString &task, const QJsonObject &arguments)
{
    timeout_.start(AnswerTimeoutMs);
    QFile source(QStringLiteral(":/kwin/q_snap.js"));
    if (!bus_.isConnected() || !bus_.registerObject(path_, this, QDBusConnection::ExportScriptableSlots)
        || !source.open(QIODevice::ReadOnly))
        return finish(std::nullopt);
    QJsonObject request = arguments;
    request.insert(QStringLiteral("task"), task);
    request.insert(QStringLiteral("service"), bus_.baseService());
    request.insert(QStringLiteral("path"), path_);
    request.insert(QStringLiteral("token"), token_);
    request.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    // KWin reads the script from a file; ours is readable by us alone, as KWin runs as we do.
    // No temporary folder (TMPDIR names none): no script, rather than one in the working folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return finish(std::nullopt);
    file_.setFileTemplate(QDir(folder).filePath(QStringLiteral("q_snap-kwin-XXXXXX.js")));
    if (!file_.open())
        return finish(std::nullopt);
    const QByteArray text = "var request = " + QJsonDocument(request).toJson(QJsonDocument::Compact) + ";\n"
                            + source.readAll();
    if (file_.write(text) != text.size() || !file_.flush())
        return finish(std::nullopt);
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(scripting(QStringLiteral("loadScript"), {file_.fileName(), plugin_}), AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        loaded(done->reply());
    });
}

void Script::loaded(const QDBusMessage &reply)
{
    if (finished_)
        return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return finish(std::nullopt);
    const int id = reply.arguments().first().toInt();
    // -1: KWin runs a script by that name already, or could not load it.
    if (id < 0)
        return finish(std::nullopt);
    loaded_ = true;
    kwin_ = reply.service();
    const QDBusMessage run = QDBusMessage::createMethodCall(KWinService, QStringLiteral("/%1").arg(id),
                                                            QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(run, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (done->isError())
            finish(std::nullopt);
    });
}

void Script::Answer(const QString &token, const QString &json)
{
    // Anybody on the bus may call us: only KWin, answering this run, is heard.
    if (finished_ || kwin_.isEmpty() || message().service() != kwin_ || token != token_)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    finish(document.isObject() ? std::optional(document.object()) : std::nullopt);
}

void Script::finish(std::optional<QJsonObject> answer)
{
    if (finished_)
        return;
    finished_ = true;
    timeout_.stop();
    bus_.unregisterObject(path_);
    deleteLater();
    if (done_)
        std::exchange(done_, nullptr)(std::move(answer));
}

} // namespace qsnap::kwin
