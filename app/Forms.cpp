#include "Forms.h"

#include "AboutBox.h"
#include "MainForm.h"
#include "NumberSave.h"

TMainForm *MainForm = nullptr;
TAboutBox *AboutBox = nullptr;
TNumberSave *NumberSave = nullptr;

void CreateForms()
{
    // The forms' glyphs and icon live in a static library: register them by hand.
    Q_INIT_RESOURCE(resources);
    MainForm = new TMainForm;
    AboutBox = new TAboutBox(MainForm);
    NumberSave = new TNumberSave(MainForm);
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/q_snap-%1.png").arg(size), QSize(size, size));
    return icon;
}

void DestroyForms()
{
    delete MainForm; // owns the other two and every capture window
    MainForm = nullptr;
    AboutBox = nullptr;
    NumberSave = nullptr;
}
