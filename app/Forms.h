#pragma once
// The three forms made at start-up; they live until the process ends.
class TMainForm;
class TAboutBox;
class TNumberSave;

extern TMainForm *MainForm;
extern TAboutBox *AboutBox;
extern TNumberSave *NumberSave;

// Start-up's form creation, in its order: the main window made and shown, then the
// About box and the numbered-save window, which start hidden, made once the main
// window has been painted.
void CreateAndShowForms();
// Its two steps, for a caller that makes the forms without showing them.
void CreateMainForm();
void CreateHiddenForms();
// Destroys the forms, the capture windows with the main window.
void DestroyForms();

#include <QIcon>
// The application icon, the window icon of every form.
QIcon ApplicationIcon();
