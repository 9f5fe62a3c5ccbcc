#pragma once
// A capture window: one picture in a child window of the main window, its
// saved-state mark and its own save dialog.
#include "forms/PictureDialogs.h"

#include "ui_Childwin.h"

#include <QMdiSubWindow>

// What a close does with the window; FormClose always frees it.
enum TCloseAction { caFree };

class TMDIChild : public QMdiSubWindow, public Ui::TMDIChild {
    Q_OBJECT

public:
    explicit TMDIChild(QWidget *parent = nullptr);

    // Closes the active capture window; the main window takes the key wherever the
    // focus is inside it, and the window menu's Close names it.
    static constexpr QKeyCombination CloseKey = Qt::CTRL | Qt::Key_F4;

    void FormClose(QObject *Sender, TCloseAction &Action);
    // A close request: runs FormClose and then releases the window. Nothing escapes
    // it; a failure goes to the default error report and keeps the window.
    void Close();

    qsnap::TSavePictureDialog SaveDialog1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void nameCloseKeyInWindowMenu();
    void Release();
    QWidget content_;
};
