// Arming a capture and completing it with the next press anywhere on the screen.
#include "Application.h"
#include "DesktopServices.h"
#include "MainForm.h"

#include <chrono>
#include <thread>

using qsnap::Desktop;

void TMainForm::FileNew1Execute(QObject *)
{
    Label1->setText(QStringLiteral("1"));
    Desktop().ShowApplicationMinimized();
    Desktop().SetCapture(this);
}

void TMainForm::FormMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    if (Label1->text() == u"1") {
        {
            qsnap::codec::Bitmap bitmap;
            CaptureWindowUnderCursor(bitmap);
            Image1->Picture().Assign(std::move(bitmap));
        }
        Desktop().ReleaseCapture();
        CreateChildWindow(QStringLiteral("無題"));
        Desktop().ShowApplicationDefault();
        if (ToolButton2->ImageIndex() == 2)
            FileSave1Execute(this);
    }
    Label1->setText(QStringLiteral("0"));
}

void TMainForm::CaptureWindowUnderCursor(qsnap::codec::Bitmap &Bitmap)
{
    // The window is chosen at the press, before the pause; its pixels after it.
    const qsnap::WindowHandle window = Desktop().PickedWindow();
    qsnap::Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (window == 0)
        return;
    Bitmap = Desktop().GrabWindow(window).picture;
}
