#pragma once
// The About box: product name, version and the author's contact lines.
#include "ui_About.h"

#include <QDialog>

class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    // Shows the box modally; returns 1 (OK) or 2 (Cancel: the close box, Alt+F4).
    int ShowModal();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyFonts();
    void placeInMiddleOfMainWindowScreen();

    bool placed_ = false;
};
