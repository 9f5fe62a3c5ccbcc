#pragma once
// The About box: product name, version and the author's contact lines.
#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    int ShowModal();
};
