#include "NumberSave.h"

TNumberSave::TNumberSave(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("連番保存"));
}

void TNumberSave::Show()
{
    show();
    raise();
    activateWindow();
}
