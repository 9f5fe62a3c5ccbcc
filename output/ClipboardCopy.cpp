// PLACEHOLDER: replaced by the clipboard copy.
#include "MainForm.h"
void TMainForm::Copy1Click(QObject *) {}
void TMainForm::Edit1Click(QObject *) {}
