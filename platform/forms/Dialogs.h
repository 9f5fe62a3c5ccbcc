#pragma once
// The plain message box, the message dialog, and the window every dialog belongs to.
#include <QString>

class QDialog;
class QWidget;

namespace qsnap {

// Modal, captioned with the application title, one "OK" button, no icon.
void ShowMessage(const QString &text);

enum TMsgDlgType { mtConfirmation };
enum TModalResult { mrOK = 1, mrCancel = 2 };

// Caption "確認", the question icon, "OK" (default, Enter) and "キャンセル" (Esc);
// a carriage return in the text starts a new line. Returns mrOK or mrCancel.
int MessageDlg(const QString &text, TMsgDlgType type);

// The window the program's dialogs and message boxes belong to, whichever window
// opened them: the main window (our one QMainWindow), or none before there is one.
QWidget *dialogOwner();

// Runs `dialog` modally as a dialog of `owner`'s window: above every window of ours,
// those that stay on top included (they stand as ordinary windows meanwhile), and with
// `owner`'s window active again once it has closed, so that keys go back there.
// Returns what exec() returns.
int executeOwned(QDialog &dialog, QWidget *owner);

} // namespace qsnap
