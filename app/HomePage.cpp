// PLACEHOLDER: replaced by the home page link.
#include "MainForm.h"
void TMainForm::HP1Click(QObject *) {}
bool TMainForm::OpenUrlInBrowser(const QString &) { return false; }
bool TMainForm::ReadRegistryDefault(const QString &, QString &) { return false; }
