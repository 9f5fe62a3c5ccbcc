#pragma once
// Answers modal boxes and dialogs the way a user would, from inside their own
// event loop: the action runs once the next modal widget is up.
#include <QWidget>

#include <functional>

namespace qsnap::test {

// Runs `action` on the next modal widget that becomes active (not the one active
// now) and that `accepts`, polling the event loop; warns if none comes within `timeoutMs`.
// The default is a bound for failures only: the box may come up after a capture or a
// save that a loaded machine makes slow.
void whenModal(std::function<void(QWidget *)> action, int timeoutMs = 60000,
               std::function<bool(QWidget *)> accepts = nullptr);

// Drops every action still waiting for its modal widget, so none of them acts on a
// box of a later test.
void forgetPendingModalActions();

// The text of a message box and its window title.
struct MessageBoxSeen {
    QString caption;
    QString text;
    bool hasIcon = false;
    int icon = 0; // QMessageBox::Icon
    QStringList buttons;
};
// Reads the next message box (other modal widgets before it are passed over) and
// presses its button with text `press`.
void answerMessageBox(MessageBoxSeen *seen, const QString &press = QStringLiteral("OK"));

} // namespace qsnap::test
