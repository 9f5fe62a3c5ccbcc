#pragma once
// Answers the next picture open or save dialog (TOpenPictureDialog,
// TSavePictureDialog) from inside its own event loop, the way a user does.
//
// Call one of these BEFORE the code that runs the dialog, e.g.
//
//     FileDialogSeen seen;
//     typeIntoNextFileDialog(dir + "/shot", true, &seen);
//     child.SaveDialog1.Execute();          // returns true, FileName == dir + "/shot.bmp"
//     QCOMPARE(seen.nameBoxText, QString()); // what the box held when the dialog opened
//
// - typeIntoNextFileDialog: focuses the file-name box, replaces what stands there with
//   the text (typed as an input method commits it, so any script works), then presses
//   Enter in the box or, with pressEnter false, clicks the accept button.
// - confirmNextFileDialog: presses Enter with the box as it stands (a preset accepted
//   unchanged).
// - chooseFilterThenTypeIntoNextFileDialog: picks a file-type entry (1-based) with the
//   keyboard, as a user does, before typing and pressing Enter.
// - cancelNextFileDialog: presses Escape.
// - answerNextFileDialog: the general form of all of these.
//
// Whatever the answer, the dialog does not outlive it: when the answer leaves it open
// (a name it refuses, a folder it enters, a disabled accept button), the driver records
// that in `stayedOpen` and presses Escape. Any message box the dialog raises after the
// answer (such as a question before replacing a file) is recorded in `messages` and
// answered with Escape, so a test sees it instead of hanging.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <optional>

namespace qsnap {
class PicturePreview;
}

namespace qsnap::test {

// What the dialog showed when it came up, and how the answer went.
struct FileDialogSeen {
    bool found = false;                 // a file dialog came up
    QString title;
    QString nameBoxText;                // the file-name box as the dialog opened
    QStringList filters;                // the file-type entries, as shown
    QString selectedFilter;             // the entry shown when the dialog opened
    QString directory;                  // the folder the dialog opened in
    Qt::WindowModality modality = Qt::NonModal;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QString defaultSuffix;
    bool hasPreviewPane = false;
    QStringList messages;               // texts of message boxes raised after the answer
    bool stayedOpen = false;            // the answer did not close the dialog
};

struct FileDialogAnswer {
    enum class Press { Enter, AcceptButton, Escape };
    int filterEntry = 0;                // 1-based entry to choose first; 0 keeps the shown one
    std::optional<QString> nameBoxText; // replaces the box's text; none leaves it
    Press press = Press::Enter;
};

void answerNextFileDialog(const FileDialogAnswer &answer, FileDialogSeen *seen = nullptr);
void typeIntoNextFileDialog(const QString &nameBoxText, bool pressEnter = true, FileDialogSeen *seen = nullptr);
void confirmNextFileDialog(FileDialogSeen *seen = nullptr);
void chooseFilterThenTypeIntoNextFileDialog(int filterEntry, const QString &nameBoxText,
                                            FileDialogSeen *seen = nullptr);
void cancelNextFileDialog(FileDialogSeen *seen = nullptr);

// The parts of an open file dialog, for tests that look inside it.
QLineEdit *fileNameBox(QFileDialog *dialog);
QComboBox *fileTypeBox(QFileDialog *dialog);
PicturePreview *previewPane(QFileDialog *dialog);
// The names the file list shows now (it fills in asynchronously: poll with QTRY_*).
QStringList listedFileNames(QFileDialog *dialog);
// Makes `path` the current item of the file list, as a click on it does.
bool clickFileInList(QFileDialog *dialog, const QString &path);

} // namespace qsnap::test
