/*
 * Answers a file dialog from within its own event loop by simulated keyboard and mouse input. The
 * short forms fill in a FileDialogAnswer and pass it to answerNextFileDialog, which leaves the
 * work waiting in whenModal. Once the dialog is up, its state is recorded before anything changes
 * it; then come the file-type choice, the name text and the closing press, in that order. A dialog
 * still visible after the press is rejected, so the code that runs it gets control back.
 */
#include "PictureDialogDriver.h"

#include "ModalDriver.h"
#include "forms/widgets/PicturePreview.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace qsnap::test {

namespace {

QListView *fileList(QFileDialog *dialog)
{
    return dialog->findChild<QListView *>(QStringLiteral("listView"));
}

// Runs before any input, so the record holds what the dialog opened with. Where the name or type
// box is absent, its fields keep their earlier values.
void recordShown(QFileDialog *dialog, FileDialogSeen *seen)
{
    seen->found = true;
    seen->title = dialog->windowTitle();
    if (QLineEdit *box = fileNameBox(dialog))
        seen->nameBoxText = box->text();
    if (QComboBox *types = fileTypeBox(dialog)) {
        seen->filters.clear();
        for (int i = 0; i < types->count(); ++i)
            seen->filters << types->itemText(i);
        seen->selectedFilter = types->currentText();
    }
    seen->directory = dialog->directory().absolutePath();
    seen->modality = dialog->windowModality();
    seen->acceptMode = dialog->acceptMode();
    seen->defaultSuffix = dialog->defaultSuffix();
    seen->hasPreviewPane = previewPane(dialog) != nullptr;
}

// Keyboard choice of a file-type entry: Home, then Down to it.
void chooseFilter(QFileDialog *dialog, int entry)
{
    QComboBox *types = fileTypeBox(dialog);
    if (!types) {
        qWarning("the file dialog has no file-type box");
        return;
    }
    types->setFocus(Qt::TabFocusReason);
    QTest::keyClick(types, Qt::Key_Home);
    // Home lands on entry 1, so entry 3 takes two Down presses, at i = 1 and i = 2.
    for (int i = 1; i < entry; ++i)
        QTest::keyClick(types, Qt::Key_Down);
}

// Replaces the box's text as an input method commits typed text.
void typeIntoBox(QLineEdit *box, const QString &text)
{
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    // Clears the selected text; an empty answer stops here and leaves the box empty.
    QTest::keyClick(box, Qt::Key_Backspace);
    if (text.isEmpty())
        return;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // sendEvent delivers at once, so the text is in the box before the later press reads it.
    QApplication::sendEvent(box, &commit);
}

// Message boxes the dialog raises while it takes the answer: recorded and answered
// with Escape. They run inside the press, so the watch ends with it.
QTimer *watchForMessages(QFileDialog *dialog, FileDialogSeen *seen)
{
    // A box raised by the press runs a nested event loop, in which this timer keeps firing
    // although press has not returned. As a child of the dialog, the timer is destroyed with it.
    auto *timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, dialog, [seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The active modal widget may be the file dialog itself, which the cast turns into null
        // and the watch leaves alone.
        if (!box)
            return;
        seen->messages << box->text();
        box->reject();
    });
    timer->start(20);
    return timer;
}

void press(QFileDialog *dialog, FileDialogAnswer::Press key)
{
    // An open popup, such as a list of completions, can take input meant for the dialog, so it is
    // closed first.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    switch (key) {
    case FileDialogAnswer::Press::Enter:
        if (QLineEdit *box = fileNameBox(dialog))
            QTest::keyClick(box, Qt::Key_Return);
        break;
    case FileDialogAnswer::Press::AcceptButton: {
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // Without a button box the list is empty and nothing is clicked; the caller then finds the
        // dialog still open.
        for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
        break;
    }
    case FileDialogAnswer::Press::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    }
}

} // namespace

void answerNextFileDialog(const FileDialogAnswer &answer, FileDialogSeen *seen)
{
    // Stands in when the caller passes no record. The action holds a share of it, which keeps the
    // raw pointer valid until the action has run; a record passed in must itself live that long.
    auto ownSeen = std::make_shared<FileDialogSeen>();
    FileDialogSeen *record = seen ? seen : ownSeen.get();
    whenModal([answer, record, ownSeen](QWidget *modal) {
        QPointer<QFileDialog> dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            qWarning("the modal widget is not a file dialog: %s", modal->metaObject()->className());
            // Rejecting another kind of dialog ends its loop, so the test goes on instead of
            // blocking on it.
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
            return;
        }
        recordShown(dialog, record);
        // Typing goes to the focused box of the active window; the dialog reacts to
        // keyboard focus (it drops a stale list selection only while the box has it).
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog, 60000))
            qWarning("the file dialog did not become the active window");
        if (answer.filterEntry > 0)
            chooseFilter(dialog, answer.filterEntry);
        if (answer.nameBoxText)
            if (QLineEdit *box = fileNameBox(dialog))
                typeIntoBox(box, *answer.nameBoxText);
        // Starts just before the press, since boxes come up inside it. If the press destroys the
        // dialog, the child timer goes too, this pointer turns null and the delete does nothing.
        QPointer<QTimer> watch = watchForMessages(dialog, record);
        press(dialog, answer.press);
        delete watch;
        // The guarded pointer is null if the press destroyed the dialog, so it is tested before
        // use.
        if (dialog && dialog->isVisible()) {
            record->stayedOpen = true;
            dialog->reject();
        }
    });
}

void typeIntoNextFileDialog(const QString &nameBoxText, bool pressEnter, FileDialogSeen *seen)
{
    FileDialogAnswer answer;
    answer.nameBoxText = nameBoxText;
    answer.press = pressEnter ? FileDialogAnswer::Press::Enter : FileDialogAnswer::Press::AcceptButton;
    answerNextFileDialog(answer, seen);
}

void confirmNextFileDialog(FileDialogSeen *seen)
{
    // The default answer has entry 0, no text and Enter, so only the press happens.
    answerNextFileDialog(FileDialogAnswer(), seen);
}

void chooseFilterThenTypeIntoNextFileDialog(int filterEntry, const QString &nameBoxText, FileDialogSeen *seen)
{
    FileDialogAnswer answer;
    answer.filterEntry = filterEntry;
    answer.nameBoxText = nameBoxText;
    answerNextFileDialog(answer, seen);
}

void cancelNextFileDialog(FileDialogSeen *seen)
{
    FileDialogAnswer answer;
    answer.press = FileDialogAnswer::Press::Escape;
    answerNextFileDialog(answer, seen);
}

QLineEdit *fileNameBox(QFileDialog *dialog)
{
    // Searches all descendants by object name and gives null when none matches, which callers here
    // check.
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QComboBox *fileTypeBox(QFileDialog *dialog)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

PicturePreview *previewPane(QFileDialog *dialog)
{
    return dialog->findChild<PicturePreview *>();
}

QStringList listedFileNames(QFileDialog *dialog)
{
    QStringList names;
    QListView *list = fileList(dialog);
    if (!list)
        return names;
    // The model may hold folders besides the shown one, so only rows under the view's root index
    // are read.
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        names << model->index(row, 0, list->rootIndex()).data().toString();
    // Sorted so that a comparison does not depend on the order of the view.
    names.sort();
    return names;
}

bool clickFileInList(QFileDialog *dialog, const QString &path)
{
    QListView *list = fileList(dialog);
    // The list may show the files through a proxy of the dialog's own model.
    auto *proxy = list ? qobject_cast<QAbstractProxyModel *>(list->model()) : nullptr;
    auto *model = qobject_cast<QFileSystemModel *>(proxy ? proxy->sourceModel() : list ? list->model() : nullptr);
    if (!model)
        return false;
    // A path the proxy filters out maps to an invalid index, which the check below turns into
    // false.
    const QModelIndex index = proxy ? proxy->mapFromSource(model->index(path)) : model->index(path);
    const QRect place = list->visualRect(index);
    // The parent must be the shown folder: a valid index for a file elsewhere has no row to click
    // here.
    if (!index.isValid() || index.parent() != list->rootIndex() || place.isEmpty())
        return false;
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    return list->currentIndex() == index;
}

} // namespace qsnap::test
