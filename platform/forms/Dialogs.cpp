#include "forms/Dialogs.h"

#include "forms/Application.h"
#include "forms/CaptionedMessageBox.h"
#include "forms/WindowActivation.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <QPushButton>

namespace qsnap {

namespace {

// Our windows that stay on top stand as ordinary ones while a dialog is open, and stay
// on top again once it has closed (as Windows programs lower their topmost windows for
// a message box). A window manager raises a modal dialog together with the window it
// belongs to and within that window's layer, so a dialog of the main window could not
// come above them otherwise.
class OrdinaryWhileOpen {
public:
    OrdinaryWhileOpen()
    {
        if (depth_++ > 0)
            return;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            QWindow *handle = window->windowHandle();
            if (!window->isVisible() || !handle || !handle->flags().testFlag(Qt::WindowStaysOnTopHint))
                continue;
            handle->setFlags(handle->flags() & ~Qt::WindowStaysOnTopHint);
            lowered_.append(handle);
        }
    }

    ~OrdinaryWhileOpen()
    {
        --depth_;
        for (const QPointer<QWindow> &handle : lowered_) {
            if (handle)
                handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
        }
    }

    OrdinaryWhileOpen(const OrdinaryWhileOpen &) = delete;
    OrdinaryWhileOpen &operator=(const OrdinaryWhileOpen &) = delete;

private:
    // Only the outermost of nested dialogs lowers and restores them.
    static inline int depth_ = 0;
    QList<QPointer<QWindow>> lowered_;
};

} // namespace

void ShowMessage(const QString &text)
{
    Application->MessageBox(text, Application->Title, 0);
}

int MessageDlg(const QString &text, TMsgDlgType)
{
    QString shown = text;
    shown.replace(u'\r', u'\n');
    CaptionedMessageBox box(QMessageBox::Question, QStringLiteral("確認"), shown, QMessageBox::NoButton);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    executeOwned(box, dialogOwner());
    return box.clickedButton() == ok ? mrOK : mrCancel;
}

QWidget *dialogOwner()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(window))
            return window;
    }
    return nullptr;
}

int executeOwned(QDialog &dialog, QWidget *owner)
{
    QWidget *ownerWindow = owner ? owner->window() : nullptr;
    // A dialog made for another window would be its transient: the window manager
    // stacks it with that window and gives that window the focus when it closes.
    dialog.setParent(ownerWindow, dialog.windowFlags());
    int result = QDialog::Rejected;
    {
        OrdinaryWhileOpen lowered;
        result = dialog.exec();
    }
    // Window managers differ in where the focus goes when a dialog closes; ours goes
    // back to its owner, unless another modal dialog is still open or the owner is
    // put away (activating it would bring it back).
    if (ownerWindow && ownerWindow->isVisible() && !ownerWindow->isMinimized() && !QApplication::activeModalWidget())
        activateWindow(ownerWindow);
    return result;
}

} // namespace qsnap
