#include "desktop/wayland/KWinScript.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <array>

namespace qsnap::kwin {

namespace {

const QString KWinService = QStringLiteral("org.kde.KWin");
const QString ScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// Where KWin puts a script it loaded: KWin 6 under /Scripting, KWin 5 at the top. Each
// is asked in turn; the KWin that has the script there runs it.
const std::array ScriptPaths = {QStringLiteral("/Scripting/Script%1"), QStringLiteral("/%1")};
// Loading, running and answering take KWin a few frames; a script that has not
// answered by then never will (KWin reports its errors only to its own log).
constexpr int AnswerTimeoutMs = 5000;
// KWin's bus gives up on a call unanswered for 25 s, and then never calls the script
// back: a question with no task is answered well before.
constexpr int IdleAnswerMs = 20000;

QDBusMessage scripting(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(KWinService, QStringLiteral("/Scripting"), ScriptingInterface, method);
    message.setArguments(arguments);
    return message;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

Script::Script(QObject *owner) : QObject(owner), bus_(QDBusConnection::sessionBus())
{
    static int scripts = 0;
    ++scripts;
    const QString id = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(scripts);
    path_ = QStringLiteral("/org/qsnap/KWinScript/") + id;
    plugin_ = QStringLiteral("q_snap_") + id;
    token_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    answerLimit_.setSingleShot(true);
    answerLimit_.callOnTimeout(this, &Script::fail);
    idle_.setSingleShot(true);
    idle_.callOnTimeout(this, [this] { reply({{QStringLiteral("task"), QStringLiteral("wait")}}); });
    // From the event loop, so that a failure to load answers no task inside a call.
    QMetaObject::invokeMethod(this, &Script::load, Qt::QueuedConnection);
}

Script::~Script()
{
    if (question_.type() == QDBusMessage::MethodCallMessage)
        reply({{QStringLiteral("task"), QStringLiteral("end")}});
    bus_.unregisterObject(path_);
    if (loaded_)
        bus_.send(scripting(QStringLiteral("unloadScript"), {plugin_}));
}

void Script::load()
{
    // The script asks for its first task once it runs: until then it has this long.
    answerLimit_.start(AnswerTimeoutMs);
    QFile source(QStringLiteral(":/kwin/q_snap.js"));
    if (!bus_.isConnected() || !bus_.registerObject(path_, this, QDBusConnection::ExportScriptableSlots)
        || !source.open(QIODevice::ReadOnly))
        return fail();
    const QJsonObject request{{QStringLiteral("service"), bus_.baseService()},
                              {QStringLiteral("path"), path_},
                              {QStringLiteral("token"), token_},
                              {QStringLiteral("pid"), QCoreApplication::applicationPid()}};
    // KWin reads the script from a file; ours is readable by us alone, as KWin runs as we do.
    // No temporary folder (TMPDIR names none): no script, rather than one in the working folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return fail();
    file_.setFileTemplate(QDir(folder).filePath(QStringLiteral("q_snap-kwin-XXXXXX.js")));
    if (!file_.open())
        return fail();
    const QByteArray text = "var request = " + json(request).toUtf8() + ";\n" + source.readAll();
    if (file_.write(text) != text.size() || !file_.flush())
        return fail();
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(scripting(QStringLiteral("loadScript"), {file_.fileName(), plugin_}), AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        loaded(done->reply());
    });
}

void Script::loaded(const QDBusMessage &reply)
{
    if (failed_)
        return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return fail();
    const int id = reply.arguments().first().toInt();
    // -1: KWin runs a script by that name already, or could not load it.
    if (id < 0)
        return fail();
    loaded_ = true;
    // KWin's unique name, which the script's questions come from, asked of the bus
    // before the script runs: Qt 6.8 gives no sender for the reply to the load.
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.interface()->asyncCall(QStringLiteral("GetNameOwner"), KWinService), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QString> owner = *done;
        if (failed_)
            return;
        if (owner.isError() || owner.value().isEmpty())
            return fail();
        kwin_ = owner.value();
        run(id, 0);
    });
}

void Script::run(int id, size_t path)
{
    if (failed_)
        return;
    const QDBusMessage run = QDBusMessage::createMethodCall(
        KWinService, ScriptPaths[path].arg(id), QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(run, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, path](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (!done->isError())
            return;
        if (done->error().type() == QDBusError::UnknownObject && path + 1 < ScriptPaths.size())
            return this->run(id, path + 1);
        fail();
    });
}

void Script::ask(const QString &task, const QJsonObject &arguments, Done done)
{
    if (failed_)
        return answer(std::move(done), std::nullopt);
    QJsonObject request = arguments;
    request.insert(QStringLiteral("task"), task);
    tasks_.push_back({request, std::move(done)});
    handOn();
}

QString Script::Next(const QString &token, const QString &answer)
{
    // Anybody on the bus may call us: only KWin, running this script, is heard.
    if (failed_ || kwin_.isEmpty() || message().service() != kwin_ || token != token_)
        return {};
    // A second question would mean the script lost the first one's answer.
    if (question_.type() == QDBusMessage::MethodCallMessage)
        reply({{QStringLiteral("task"), QStringLiteral("wait")}});
    setDelayedReply(true);
    question_ = message();
    answerLimit_.stop();
    idle_.start(IdleAnswerMs);
    if (std::optional<Task> given = std::exchange(given_, std::nullopt)) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
        this->answer(std::move(given->done), document.isObject() ? std::optional(document.object()) : std::nullopt);
    }
    handOn();
    return {};
}

void Script::handOn()
{
    if (question_.type() != QDBusMessage::MethodCallMessage || given_ || tasks_.empty())
        return;
    given_ = std::move(tasks_.front());
    tasks_.pop_front();
    reply(given_->request);
    answerLimit_.start(AnswerTimeoutMs);
}

void Script::reply(const QJsonObject &task)
{
    idle_.stop();
    bus_.send(std::exchange(question_, QDBusMessage()).createReply(json(task)));
}

void Script::fail()
{
    if (failed_)
        return;
    failed_ = true;
    answerLimit_.stop();
    idle_.stop();
    if (question_.type() == QDBusMessage::MethodCallMessage)
        reply({{QStringLiteral("task"), QStringLiteral("end")}});
    if (std::optional<Task> given = std::exchange(given_, std::nullopt))
        answer(std::move(given->done), std::nullopt);
    for (Task &task : std::exchange(tasks_, {}))
        answer(std::move(task.done), std::nullopt);
    if (loaded_)
        bus_.send(scripting(QStringLiteral("unloadScript"), {plugin_}));
    loaded_ = false;
}

void Script::answer(Done done, std::optional<QJsonObject> answer)
{
    QMetaObject::invokeMethod(
        this, [done = std::move(done), answer = std::move(answer)] { done(answer); }, Qt::QueuedConnection);
}

} // namespace qsnap::kwin
