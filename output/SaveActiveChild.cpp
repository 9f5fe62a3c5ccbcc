// The one save operation every save goes through.
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "forms/Dialogs.h"

namespace {
// Thrown when a step finds no active capture window.
struct NoActiveChild {};

TMDIChild &activeChild(const TMainForm &form)
{
    TMDIChild *child = form.ActiveMDIChild();
    if (!child)
        throw NoActiveChild{};
    return *child;
}
} // namespace

void TMainForm::SaveActiveChild(const QString &PresetFileName)
{
    // Each step asks for the active capture window afresh. With auto-close on, the
    // window closed after the save stays the active one until its release, so the
    // caption still goes to the window that was saved.
    try {
        activeChild(*this).SaveDialog1.FileName = PresetFileName;
        if (!activeChild(*this).SaveDialog1.Execute())
            return;
        const QString path = activeChild(*this).SaveDialog1.FileName;
        activeChild(*this).Image1->Picture().SaveToFile(path);
        activeChild(*this).Label1->setText(QStringLiteral("2"));
        if (ToolButton4->ImageIndex() == 5)
            activeChild(*this).Close();
        activeChild(*this).setWindowTitle(activeChild(*this).SaveDialog1.FileName);
    } catch (const NoActiveChild &) {
        qsnap::ShowMessage(QStringLiteral("画像がありません"));
    }
}

void TMainForm::FileSave1Execute(QObject *)
{
    SaveActiveChild(QString());
}
