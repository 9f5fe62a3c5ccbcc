#pragma once
// q_snap's KWin script (resources/kwin/q_snap.js), loaded once for a capture through
// KWin's scripting interface and kept running until the capture is over. Loading and
// running a script take KWin a few of its frames; a script already running takes one
// round trip: it asks us for its next task over the bus, and answers that task with
// its next question. Only calls from KWin itself with this script's token count. The
// script is unloaded when this object goes.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryFile>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

namespace qsnap::kwin {

class Script final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qsnap.KWinScript")

public:
    // A task's answer; nothing when KWin did not load or run the script, or it did not
    // answer in time.
    using Done = std::function<void(std::optional<QJsonObject>)>;

    // Starts loading the script at once; it ends, and is unloaded, with `owner`.
    explicit Script(QObject *owner);
    ~Script() override;

    // Hands `task` with `arguments` (the script's `request`) to the script after the
    // tasks asked before it, and its answer to `done`, once, from the event loop.
    // `done` is not called once this object has gone.
    void ask(const QString &task, const QJsonObject &arguments, Done done);

public Q_SLOTS:
    // The script's question: `token` names the script, `answer` is its answer to the
    // task it was given last (empty at its start and after a "wait"). The reply, sent
    // once there is one, is the next task as JSON.
    Q_SCRIPTABLE QString Next(const QString &token, const QString &answer);

private:
    struct Task {
        QJsonObject request;
        Done done;
    };

    void load();
    void loaded(const QDBusMessage &reply);
    // Runs the script KWin loaded as `id`, looked for at the `path`th of the places
    // KWin may have put it.
    void run(int id, size_t path);
    // Gives the script its next task, if it waits for one and there is one.
    void handOn();
    void reply(const QJsonObject &task);
    // The script is lost: every task asked, and every one asked later, has no answer.
    void fail();
    void answer(Done done, std::optional<QJsonObject> answer);

    QDBusConnection bus_;
    QTemporaryFile file_;
    QString path_;
    QString plugin_;
    QString token_;
    // KWin's unique bus name, asked of the bus once KWin has loaded the script.
    QString kwin_;
    bool loaded_ = false;
    bool failed_ = false;
    std::deque<Task> tasks_;
    // The task the script has, until it answers.
    std::optional<Task> given_;
    // The script's question, held until there is a task for it.
    QDBusMessage question_;
    // A task not answered in time, or a script that never asks, is given up.
    QTimer answerLimit_;
    // The script's question is answered "wait" before KWin's bus gives up on it.
    QTimer idle_;
};

} // namespace qsnap::kwin
