#include "app/Forms.h"
#include "app/MainForm.h"
#include "forms/Application.h"
#include "system/NoSettings.h"
#include "system/SessionBus.h"
#include "system/TerminationSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qsnap::neverStartASessionBus();
    qsnap::keepNoSettings();
    qsnap::TApplication application;
    qsnap::Application = &application;
    qsnap::Application->Title = QStringLiteral("q_snap");
    QApplication::setApplicationName(QStringLiteral("q_snap"));
    QApplication::setDesktopFileName(QStringLiteral("q_snap"));

    // The program speaks Japanese whatever the locale; so do Qt's own dialogs.
    qsnap::useJapaneseTexts();

    CreateAndShowForms();
    qsnap::closeOnTerminationSignals(MainForm);
    // Closing the main window closes the last window that has no owner, which ends
    // the loop; open capture windows go with it, unasked.
    const int result = app.exec();
    DestroyForms();
    return result;
}
