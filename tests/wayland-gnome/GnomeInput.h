#pragma once
// A pointer and a keyboard of a GNOME session for tests, through mutter's remote desktop
// interface (no unsafe mode needed). Mutter takes only relative motion without a screen
// cast stream: a move parks the pointer in the bottom-right corner first (the top-left
// is a hot corner that opens the overview), then moves from there.
#include <QDBusConnection>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace qsnap::test {

class GnomeInput {
public:
    // `screen`: the size of the session's screen in logical pixels.
    explicit GnomeInput(QSize screen);
    ~GnomeInput();
    GnomeInput(const GnomeInput &) = delete;
    GnomeInput &operator=(const GnomeInput &) = delete;

    // False when mutter refused the session; `error()` says why.
    bool ready() const { return ready_; }
    QString error() const { return error_; }

    // Each returns false when mutter refused the call. Mutter has received the event
    // when it returns; its delivery to a client is for the caller to wait for. A press
    // right after a move may still go to the surface the pointer left: before pressing
    // on a window that just came up or was just entered, wait for a sign that it has the
    // pointer (its hover look, its enter event).
    bool moveTo(QPoint point);
    bool press(Qt::MouseButton button = Qt::LeftButton);
    bool release(Qt::MouseButton button = Qt::LeftButton);
    bool click(QPoint point, Qt::MouseButton button = Qt::LeftButton);
    // A press and release of the key with this X keysym (XK_Escape is 0xff1b).
    bool key(quint32 keysym);

private:
    bool call(const QString &method, const QVariantList &arguments);
    // Where the shell has the pointer; nothing where it does not evaluate.
    std::optional<QPoint> shellPointer() const;

    QDBusConnection bus_;
    QSize screen_;
    QString session_;
    QString error_;
    bool ready_ = false;
};

} // namespace qsnap::test
