// Opening a picture file into a new capture window.
#include "app/MainForm.h"
#include "codec/Exceptions.h"
#include "forms/Dialogs.h"

void TMainForm::FileOpen1Execute(QObject *)
{
    if (!OpenDialog1.Execute())
        return;
    try {
        Image1->Picture().LoadFromFile(OpenDialog1.FileName);
        CreateChildWindow(OpenDialog1.FileName);
    } catch (const qsnap::EInvalidGraphic &) {
        qsnap::ShowMessage(QStringLiteral("ファイルが不正です。"));
    }
}
