// The Edit menu and its copy command.
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "forms/Application.h"
#include "forms/Clipboard.h"

namespace {
// The message box flags: one OK button, no icon.
constexpr int MB_OK = 0;
} // namespace

void TMainForm::Edit1Click(QObject *)
{
    Copy1->setEnabled(MDIChildCount() != 0);
}

void TMainForm::Copy1Click(QObject *)
{
    // Without an active capture window, and whatever fails, the user hears only
    // that there was nothing to copy.
    try {
        if (TMDIChild *child = ActiveMDIChild()) {
            qsnap::Clipboard().Assign(child->Image1->Picture());
            return;
        }
    } catch (...) {
    }
    qsnap::Application->MessageBox(QStringLiteral("コピーするものがありません。"), QStringLiteral("Copy Error"), MB_OK);
}
