/*
 * Edits a row of digit positions by replacing characters in place, so the length stays as
 * setEditMask fixed it. Keys, the middle mouse button and the context menu lead to a few editing
 * methods, which take a copy of the edit text, change characters in it and write it back through
 * setEditText. The mask has to be set before a value: until then there are no positions to hold
 * one.
 */
#include "forms/widgets/MaskEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace qsnap {

namespace {

bool isMaskDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

TMaskEdit::TMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    // Typed text arrives as key events only, so each character meets the mask;
    // dropped text would not.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
}

void TMaskEdit::setEditMask(const QString &mask)
{
    editMask_ = mask;
    const QStringList sections = mask.split(u';');
    // "!99;1;0" gives two positions and the blank '0', so the field starts as "00". The '!' and
    // the middle section change nothing here.
    positions_ = int(sections.front().count(u'9'));
    blank_ = sections.size() > 2 && !sections[2].isEmpty() ? sections[2].front() : QChar(u'_');
    // Has to precede the new text: a lower limit left from a shorter mask would cut the longer row
    // of blanks.
    setMaxLength(positions_);
    setEditText(QString(positions_, blank_), 0);
}

QString TMaskEdit::Text() const
{
    QString value = EditText();
    value.replace(blank_, u' ');
    return value;
}

void TMaskEdit::setText(const QString &value)
{
    // With two positions and the blank '0', "5" becomes "05" and "123" becomes "23".
    QString fitted = value.size() >= positions_ ? value.right(positions_)
                                                 : QString(positions_ - value.size(), blank_) + value;
    for (QChar &c : fitted) {
        if (!isMaskDigit(c))
            c = blank_;
    }
    setEditText(fitted, 0);
}

void TMaskEdit::setEditText(const QString &raw, int caret)
{
    // The qualified call matters: this class's own setText ends here and would recurse without
    // end. The caret is set afterwards because QLineEdit::setText moves it to the end.
    QLineEdit::setText(raw);
    setCursorPosition(caret);
}

bool TMaskEdit::isNavigation(const QKeyEvent *event)
{
    static const QKeySequence::StandardKey moves[] = {
        QKeySequence::MoveToNextChar,       QKeySequence::MoveToPreviousChar, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,   QKeySequence::MoveToStartOfLine,  QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectNextChar,       QKeySequence::SelectPreviousChar, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,   QKeySequence::SelectStartOfLine,  QKeySequence::SelectEndOfLine,
        QKeySequence::SelectAll,            QKeySequence::Copy,
    };
    for (const auto key : moves) {
        if (event->matches(key))
            return true;
    }
    // These keys pass whatever modifiers are held, since none of them changes the text.
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // Tested before Key_Delete, because Shift+Delete is a cut key on some platforms and would
    // otherwise only blank.
    if (event->matches(QKeySequence::Cut))
        cutMasked();
    else if (event->matches(QKeySequence::Paste))
        pasteMasked(QClipboard::Clipboard);
    else if (event->key() == Qt::Key_Delete)
        deleteAtCaret(true);
    else if (event->key() == Qt::Key_Backspace)
        deleteAtCaret(false);
    else if (isNavigation(event))
        QLineEdit::keyPressEvent(event);
    else if (!event->text().isEmpty() && event->text().front().isPrint()
             && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        typeCharacter(event->text().front());
    else
        event->ignore(); // undo, redo and the like: nothing that could leave the mask
}

void TMaskEdit::typeCharacter(QChar typed)
{
    // Leaves the caret at the selection's start, so the digit lands in its first position.
    if (hasSelectedText())
        blankSelection();
    const int caret = cursorPosition();
    if (!isMaskDigit(typed) || caret >= EditText().size()) {
        QApplication::beep();
        return;
    }
    QString raw = EditText();
    raw[caret] = typed;
    setEditText(raw, caret + 1);
}

void TMaskEdit::blankSelection()
{
    // Callers make sure that something is selected; selectionStart() is -1 otherwise.
    const int start = selectionStart();
    QString raw = EditText();
    for (int i = start; i < start + selectedText().size() && i < raw.size(); ++i)
        raw[i] = blank_;
    setEditText(raw, start);
}

void TMaskEdit::deleteAtCaret(bool forward)
{
    if (hasSelectedText()) {
        blankSelection();
        return;
    }
    const int caret = cursorPosition();
    // In "12" with blank '_' and the caret at 1, Delete gives "1_" and the caret stays, while
    // Backspace gives "_2" and the caret moves to 0. At either end there may be no target, and
    // nothing changes.
    const int target = forward ? caret : caret - 1;
    QString raw = EditText();
    if (target < 0 || target >= raw.size())
        return;
    raw[target] = blank_;
    setEditText(raw, forward ? caret : target);
}

void TMaskEdit::cutMasked()
{
    if (!hasSelectedText())
        return;
    // Copies before blanking, while the selected characters are still there; blanks among them are
    // copied as they stand.
    copy();
    blankSelection();
}

void TMaskEdit::pasteMasked(QClipboard::Mode mode)
{
    if (hasSelectedText())
        blankSelection();
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    QString raw = EditText();
    int position = cursorPosition();
    for (QChar c : pasted) {
        if (position >= raw.size())
            break;
        // A non-digit uses up a position instead of being skipped: "1-2" pasted at the start of
        // three positions with blank '_' gives "1_2". Characters beyond the last position are
        // dropped.
        raw[position++] = isMaskDigit(c) ? c : blank_;
    }
    setEditText(raw, position);
}

void TMaskEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The X11 selection pasted by the middle button goes through the mask too.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        pasteMasked(QClipboard::Selection);
        // Returning here keeps QLineEdit from pasting the selection itself, around the mask.
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard menu would edit the text around the mask; this one goes through it,
    // with the standard menu's texts and their translations.
    QMenu menu(this);
    const bool selected = hasSelectedText();
    menu.addAction(QLineEdit::tr("Cu&t"), this, &TMaskEdit::cutMasked)->setEnabled(selected);
    menu.addAction(QLineEdit::tr("&Copy"), this, &QLineEdit::copy)->setEnabled(selected);
    menu.addAction(QLineEdit::tr("&Paste"), this, [this] { pasteMasked(QClipboard::Clipboard); })
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(QLineEdit::tr("Delete"), this, &TMaskEdit::blankSelection)->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(QLineEdit::tr("Select All"), this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

} // namespace qsnap
