#pragma once
// The numbered-save window: drop a capture window on its picture to save it under
// folder + name + two-digit number + ".bmp", then the number counts up.
#include <QWidget>

class TNumberSave : public QWidget {
    Q_OBJECT

public:
    explicit TNumberSave(QWidget *parent = nullptr);
    // Makes the window visible and brings it to the front.
    void Show();
};
