#pragma once
// The numbered-save window: drop a capture window on its picture to save it under
// folder + name + two-digit number + ".bmp", then the number counts up.
#include "forms/DragDrop.h"

#include "ui_numsave.h"

#include <QWidget>

class TNumberSave : public QWidget, public Ui::TNumberSave {
    Q_OBJECT

public:
    explicit TNumberSave(QWidget *parent = nullptr);
    // Makes the window visible and brings it to the front.
    void Show();

    // The picture as a drop target: a drag over it, and the drop.
    void Image1DragOver(QObject *Sender, QObject *Source, int X, int Y, qsnap::TDragState State, bool &Accept);
    void Image1DragDrop(QObject *Sender, QObject *Source, int X, int Y);
};
