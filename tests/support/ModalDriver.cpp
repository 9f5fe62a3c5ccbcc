/*
 * Polls the event loop with chained single-shot timers until a new modal widget is up, then runs
 * the caller's action on it. answerMessageBox builds on whenModal with an action that fills the
 * caller's record and presses a button. Set up the wait before the blocking call that opens the
 * widget, since the polls run while that call processes events.
 */
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace qsnap::test {

namespace {
int generation = 0;
}

void forgetPendingModalActions()
{
    ++generation;
}

void whenModal(std::function<void(QWidget *)> action, int timeoutMs, std::function<bool(QWidget *)> accepts)
{
    // A guarded pointer goes null if that widget is destroyed, so a new one at the same address
    // still counts as new.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    // A poll born at 3 ends without acting once the counter reads 4.
    const int born = generation;
    *poll = [=] {
        if (born != generation)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible() && (!accepts || accepts(modal))) {
            action(modal);
            return;
        }
        if (deadline->hasExpired()) {
            qWarning("no modal widget came up");
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

void answerMessageBox(MessageBoxSeen *seen, const QString &press)
{
    whenModal([=](QWidget *modal) {
        auto *box = static_cast<QMessageBox *>(modal);
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->hasIcon = box->icon() != QMessageBox::NoIcon;
        seen->buttons.clear();
        QAbstractButton *target = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            seen->buttons << button->text();
            if (button->text() == press)
                target = button;
        }
        // With no matching button the box is rejected, so its loop still ends.
        if (target)
            target->click();
        else
            box->reject();
    }, 60000, [](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) != nullptr; });
}

} // namespace qsnap::test
