#pragma once
// The plain message box and the message dialog.
#include <QString>

namespace qsnap {

// Modal, captioned with the application title, one "OK" button, no icon.
void ShowMessage(const QString &text);

enum TMsgDlgType { mtConfirmation };
enum TModalResult { mrOK = 1, mrCancel = 2 };

// Caption "確認", the question icon, "OK" (default, Enter) and "キャンセル" (Esc);
// a carriage return in the text starts a new line. Returns mrOK or mrCancel.
int MessageDlg(const QString &text, TMsgDlgType type);

} // namespace qsnap
