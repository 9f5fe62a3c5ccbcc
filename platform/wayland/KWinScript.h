#pragma once
// q_snap's KWin script (resources/kwin/q_snap.js), run for one task at a time through
// KWin's scripting interface. KWin runs a script some time after it is asked to, so
// the script answers over the bus, to an object registered for that run alone; only
// an answer from KWin itself with the run's token counts. The script is unloaded once
// it has answered or its time is up.
#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>
#include <optional>

namespace qsnap::kwin {

class Script final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qsnap.KWinScript")

public:
    // The script's answer; nothing when KWin did not load or run it, or it did not
    // answer in time.
    using Done = std::function<void(std::optional<QJsonObject>)>;

    // Runs `task` with `arguments` (the script's `request`) and hands the answer to
    // `done`, once, from the event loop. The run ends early, `done` uncalled, when
    // `owner` goes.
    static void run(QObject *owner, const QString &task, const QJsonObject &arguments, Done done);

    ~Script() override;

public Q_SLOTS:
    // The script's answer: `token` names the run, `json` is its result.
    Q_SCRIPTABLE void Answer(const QString &token, const QString &json);

private:
    Script(QObject *owner, Done done);
    void start(const QString &task, const QJsonObject &arguments);
    void loaded(const QDBusMessage &reply);
    void finish(std::optional<QJsonObject> answer);

    QDBusConnection bus_;
    Done done_;
    QTemporaryFile file_;
    QTimer timeout_;
    QString path_;
    QString plugin_;
    QString token_;
    // KWin's unique bus name, from its answer to the load.
    QString kwin_;
    bool loaded_ = false;
    bool finished_ = false;
};

} // namespace qsnap::kwin
