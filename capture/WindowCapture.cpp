// Arming a capture and completing it with the next press anywhere on the screen.
#include "app/MainForm.h"
#include "desktop/DesktopServices.h"
#include "forms/Application.h"

#include <chrono>
#include <thread>

namespace {

// A failed grab is reported over q_snap, back on the screen and with the pick let go:
// a box among hidden windows, or under a pick that would take the press meant for its
// button, could not be answered. Once it is, the capture is armed again, as a failed
// grab leaves it: the next press grabs again, and Escape calls it off.
void reportFailedGrab(TMainForm *form, std::exception_ptr failure)
{
    qsnap::desktop().ReleaseCapture();
    qsnap::desktop().ShowApplicationDefault();
    qsnap::Application->HandleException(failure, form);
    qsnap::desktop().ShowApplicationMinimized();
    qsnap::desktop().SetCapture(form);
}

} // namespace

void TMainForm::FileNew1Execute(QObject *)
{
    Label1->setText(QStringLiteral("1"));
    qsnap::desktop().ShowApplicationMinimized();
    qsnap::desktop().SetCapture(this);
}

void TMainForm::FormMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    if (Label1->text() == u"1") {
        try {
            qsnap::codec::Bitmap bitmap;
            CaptureWindowUnderCursor(bitmap);
            Image1->Picture().Assign(std::move(bitmap));
        } catch (...) {
            // The flag stays "1": the steps after the grab do not run.
            return reportFailedGrab(this, std::current_exception());
        }
        qsnap::desktop().ReleaseCapture();
        CreateChildWindow(QStringLiteral("無題"));
        qsnap::desktop().ShowApplicationDefault();
        if (ToolButton2->ImageIndex() == 2)
            FileSave1Execute(this);
    }
    Label1->setText(QStringLiteral("0"));
}

void TMainForm::FormKeyDown(QObject *, int Key, Qt::KeyboardModifiers)
{
    // The desktop hands Escape to us while the capture is armed, as it hands the press:
    // q_snap comes back as it was, with no picture and no message.
    if (Key != Qt::Key_Escape || Label1->text() != u"1")
        return;
    qsnap::desktop().ReleaseCapture();
    qsnap::desktop().ShowApplicationDefault();
    Label1->setText(QStringLiteral("0"));
}

void TMainForm::CaptureWindowUnderCursor(qsnap::codec::Bitmap &Bitmap)
{
    // The window is chosen at the press, before the pause; its pixels after it.
    const qsnap::WindowHandle window = qsnap::desktop().PickedWindow();
    qsnap::Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (window == 0)
        return;
    Bitmap = qsnap::desktop().GrabWindow(window);
}
