#include "AboutBox.h"

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("バージョン情報"));
}

int TAboutBox::ShowModal()
{
    return exec();
}
