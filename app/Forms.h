#pragma once
// The three forms made at start-up; they live until the process ends.
class TMainForm;
class TAboutBox;
class TNumberSave;

extern TMainForm *MainForm;
extern TAboutBox *AboutBox;
extern TNumberSave *NumberSave;

// Start-up's form creation, in its order: the main window, the About box, the
// numbered-save window; all hidden until the message loop shows the main window.
void CreateForms();
// The same for the program: the main window made and shown, the About box and the
// numbered-save window, which start hidden, made once it has been painted.
void CreateAndShowForms();
// Destroys what CreateForms made, the capture windows with the main window.
void DestroyForms();

#include <QIcon>
// The application icon, the window icon of every form.
QIcon ApplicationIcon();
