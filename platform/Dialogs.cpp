/*
 * Shows modal boxes that block until answered; ShowMessage goes through Application, which must be
 * set by then.
 */
#include "Dialogs.h"

#include "Application.h"
#include "CaptionedMessageBox.h"

#include <QApplication>
#include <QPushButton>

namespace qsnap {

void ShowMessage(const QString &text)
{
    Application->MessageBox(text, Application->Title, 0);
}

int MessageDlg(const QString &text, TMsgDlgType)
{
    QString shown = text;
    shown.replace(u'\r', u'\n');
    // No standard button is requested, since both are added below with their own captions.
    CaptionedMessageBox box(QMessageBox::Question, QStringLiteral("確認"), shown, QMessageBox::NoButton,
                            QApplication::activeWindow());
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    // Esc counts as the cancel button, so whatever is not a click on OK yields mrCancel.
    return box.clickedButton() == ok ? mrOK : mrCancel;
}

} // namespace qsnap
