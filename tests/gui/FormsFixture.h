#pragma once
// Each test starts the program's forms afresh over a scripted desktop, as start-up
// makes them, and tears them down after.
#include "ModalDriver.h"
#include "ScriptedDesktop.h"
#include "TestApplication.h"
#include "app/AboutBox.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"
#include "output/NumberSave.h"

#include <QMdiArea>

namespace qsnap::test {

struct FormsFixture {
    ScriptedDesktop *desktop = nullptr;

    void start()
    {
        desktop = &installScriptedDesktop();
        CreateForms();
        MainForm->show();
    }
    void stop()
    {
        forgetPendingModalActions();
        DestroyForms();
        desktop = nullptr;
    }
    // A capture window made the way a grab makes one, from a picture of this size.
    TMDIChild *childWithPicture(int width, int height)
    {
        MainForm->Image1->Picture().Assign(solidBitmap(width, height, 0x336699));
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        return MainForm->ActiveMDIChild();
    }
};

} // namespace qsnap::test
