#pragma once
// TMaskEdit: an edit field with an input mask of digit positions, such as "!99;1;0".
// The edit text always holds one character per position; a position nobody filled
// holds the mask's blank character. Every way of editing (keys, cut, paste, the
// context menu, the X11 selection) goes through the mask.
#include <QClipboard>
#include <QLineEdit>

namespace qsnap {

class TMaskEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE setEditMask)

public:
    explicit TMaskEdit(QWidget *parent = nullptr);

    // "[!]9...[;s[;c]]": '!' right-aligns short values, each '9' is an optional digit
    // position, c is the blank character ('_' when not given).
    QString EditMask() const { return editMask_; }
    void setEditMask(const QString &mask);

    // The raw characters, blanks included.
    QString EditText() const { return QLineEdit::text(); }
    // The value with every blank read as a space.
    QString Text() const;
    // Fits the value to the positions: a short value is filled with blanks at the
    // front, a long one keeps its last characters, a non-digit becomes a blank.
    void setText(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void typeCharacter(QChar typed);
    void blankSelection();
    void deleteAtCaret(bool forward);
    void cutMasked();
    void pasteMasked(QClipboard::Mode mode);
    // Replaces the edit text and puts the caret at `caret`.
    void setEditText(const QString &raw, int caret);
    static bool isNavigation(const QKeyEvent *event);

    QString editMask_;
    int positions_ = 0;
    QChar blank_ = u'_';
};

} // namespace qsnap
