#pragma once
// A capture window: one picture in a child window of the main window, its
// saved-state mark and its own save dialog.
#include "PictureDialogs.h"

#include "ui_Childwin.h"

#include <QMdiSubWindow>

// What a close does with the window; FormClose always frees it.
enum TCloseAction { caFree };

class TMDIChild : public QMdiSubWindow, public Ui::TMDIChild {
    Q_OBJECT

public:
    explicit TMDIChild(QWidget *parent = nullptr);

    void FormClose(QObject *Sender, TCloseAction &Action);
    // A close request: runs FormClose and then releases the window. Nothing escapes
    // it; a failure goes to the default error report and keeps the window.
    void Close();

    qsnap::TSavePictureDialog SaveDialog1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Release();
    QWidget content_;
};
