#pragma once
// The application object: its title, the default error report, its message box,
// and the one place where failures stop before they would cross a Qt frame.
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace qsnap {

class TApplication {
public:
    QString Title;

    // The default error report: the failure's message in a box with the stop icon and
    // one OK button, captioned with the title; a "." is appended when the message does
    // not end in one or in another character that sorts at or below it. The box
    // belongs to `over`'s window, or else to the main window (dialogOwner).
    void HandleException(std::exception_ptr failure, QWidget *over = nullptr);
    // The message text HandleException shows for the failure.
    static QString ReportText(std::exception_ptr failure);

    // A modal box over the application; flags as Win32's MB_ values (MB_OK = 0, no icon).
    int MessageBox(const QString &text, const QString &caption, int flags);

    // Handles the events already waiting.
    void ProcessMessages();
};

extern TApplication *Application;

// Qt's own texts (its dialogs, its file types) in Japanese whatever the user's locale,
// as the program's are: Qt's translation, with the few texts it lacks, and Japanese as
// the default locale. Once, after the QApplication is made.
void useJapaneseTexts();

// Runs one entry point from the toolkit: whatever escapes it goes to the default
// error report, and the program goes on.
template <class Handler>
void guarded(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

} // namespace qsnap
